#include "quorl/store/security.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "frame/hex_text.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/settings.h"
#include "quorl/store/object_url.h"

namespace quorl {

namespace {

thread_local std::string t_validation;

constexpr std::size_t kMaxDigestChars = 256;

// Windows-1252 bytes 0x80..0x9F by Unicode code point; 0 where the code page
// has no character there.
constexpr char32_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The single byte of a character in Windows-1252. The five unassigned bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the
// same number, as the platform's conversion does.
int Cp1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) return 0x80 + i;
  return -1;
}

// MD5, fetched from the provider once for the process (the fetch is the
// costly part of a digest of a few bytes); null when it cannot be had.
const EVP_MD* Md5() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}

// A digest context for each thread, reset for every digest; null when it
// cannot be made.
EVP_MD_CTX* ThreadContext() {
  thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                                 &EVP_MD_CTX_free);
  return ctx.get();
}

// Whether every byte of `text` is ASCII, eight bytes at a time.
bool AllAscii(std::string_view text) {
  const char* s = text.data();
  const char* const end = s + text.size();
  std::uint64_t high = 0;
  for (; end - s >= 8; s += 8) {
    std::uint64_t word;
    std::memcpy(&word, s, sizeof word);
    high |= word;
  }
  for (; s != end; ++s) high |= static_cast<unsigned char>(*s);
  return (high & 0x8080808080808080ull) == 0;
}

// The single-byte code of each character of `text`, first to last. ASCII
// text is its own code and is used where it is; otherwise the codes are
// placed into `buffer`. The first character that has no single-byte code,
// or does not fit in the buffer, raises. A character is converted before it
// is placed, so a 257th character without a single-byte code is an
// overflow, not a subscript error.
std::string_view SingleByteText(const std::string& text, unsigned char (&buffer)[kMaxDigestChars]) {
  if (AllAscii(text)) {
    if (text.size() > kMaxDigestChars)
      RaiseRuntime(errc::kSubscriptOutOfRange, "a password holds at most 256 characters");
    return text;
  }
  std::size_t n = 0;
  std::size_t pos = 0;
  for (; pos < text.size(); ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) break;
    if (n >= kMaxDigestChars)
      RaiseRuntime(errc::kSubscriptOutOfRange, "a password holds at most 256 characters");
    buffer[n++] = c;
  }
  for (char32_t cp : DecodeUtf8(std::string_view(text).substr(pos))) {
    int b = Cp1252Byte(cp);
    if (b < 0) RaiseRuntime(errc::kOverflow, "a password character has no single-byte code");
    if (n >= kMaxDigestChars)
      RaiseRuntime(errc::kSubscriptOutOfRange, "a password holds at most 256 characters");
    buffer[n++] = static_cast<unsigned char>(b);
  }
  return {reinterpret_cast<const char*>(buffer), n};
}

std::string FailureText(const char* step) {
  unsigned long code = ERR_get_error();
  return std::string("EncryptPassword Error: ") + step +
         " fails with error = " + std::to_string(static_cast<int32_t>(code));
}

// The credentials the key request authenticates with: the account of setting
// object_server.user with the first line of its password file, or else
// whatever ~/.netrc holds for the server. A password file that others may
// read is refused rather than used, and no error text holds the password.
platform::HttpCredentials LoginCredentials() {
  platform::HttpCredentials credentials;
  credentials.user = settings::ObjectServerUser();
  if (credentials.user.empty()) {
    credentials.netrc = true;
    return credentials;
  }
  const std::string file = settings::ObjectServerPasswordFile();
  if (file.empty())
    RaiseRuntime(
        errc::kInvalidArgument,
        "object_server.user is set but object_server.password_file is not: the login needs the password");
  if (std::string problem = platform::PrivateFileProblem(file, "the password"); !problem.empty())
    RaiseRuntime(errc::kPermissionDenied, problem);
  std::optional<std::string> text = platform::ReadFile(file);
  if (!text) RaiseRuntime(errc::kPathFileAccess, file + ": the password file cannot be read");
  std::string& password = *text;
  password.resize(std::min(password.find_first_of("\r\n"), password.size()));
  credentials.password = std::move(password);
  return credentials;
}

}  // namespace

std::string EncryptPassword(const std::string& text) {
  unsigned char buffer[kMaxDigestChars];
  const std::string_view bytes = SingleByteText(text, buffer);
  EVP_MD_CTX* ctx = ThreadContext();
  if (!ctx) return FailureText("CryptAcquireContext");
  const EVP_MD* md = Md5();
  if (!md || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) return FailureText("CryptCreateHash");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned digest_size = 0;
  if (EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx, digest, &digest_size) != 1)
    return FailureText("CryptCreateHash");
  char hex[2 * EVP_MAX_MD_SIZE];
  frame::WriteHex(std::string_view(reinterpret_cast<const char*>(digest), digest_size), hex);
  return std::string(hex, 2 * std::size_t{digest_size});
}

const std::string& CurrentValidationString() { return t_validation; }
void SetCurrentValidationString(const std::string& value) { t_validation = value; }

std::string Encryption::Encrypt(const std::string& Source) { return EncryptPassword(Source); }

bool Security::Login(std::string& ServerPath) { return Login(static_cast<const std::string&>(ServerPath)); }

bool Security::Login(const std::string& ServerPath) {
  if (!IsURL(ServerPath)) return true;  // a local installation needs no login
  std::string base = WithTrailingSlash(ServerBaseOf(ServerPath));
  platform::HttpReply key_reply =
      platform::HttpPostWithCredentials(base + "LoginKey.asp", "", LoginCredentials());
  if (key_reply.status != 200) return false;
  const std::string& key = key_reply.text;
  SetCurrentValidationString("LoginKey=" + key + "&LoginValue=" + EncryptPassword(key));
  platform::HttpReply login_reply = platform::HttpPost(base + "Login.asp?" + ValidationString());
  return login_reply.status == 200 && login_reply.text == settings::AcceptanceWord();
}

std::string Security::ValidationString() { return CurrentValidationString(); }

void Security::SetValidationString(std::string& theString) { SetCurrentValidationString(theString); }
void Security::SetValidationString(const std::string& theString) { SetCurrentValidationString(theString); }

bool Security::ValidateLoginKey(const std::string& LoginKey, const std::string& LoginValue) {
  if (LoginKey.empty() || LoginValue.empty()) return false;
  return LoginValue == EncryptPassword(LoginKey);
}

}  // namespace quorl

using quorl::Encryption;
using quorl::Security;
QUORL_REGISTER_CLASS(Encryption)
QUORL_REGISTER_CLASS(Security)
