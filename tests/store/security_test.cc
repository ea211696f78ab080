#include "quorl/store/security.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "quorl/frame/class_table.h"
#include "quorl/platform/settings.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"

namespace quorl {
namespace {

TEST(EncryptPasswordTest, MatchesMd5TestSuite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(EncryptPassword(text), digest) << text;
  // The Encryption object must give the same digest as the free function.
  EXPECT_EQ(Encryption().Encrypt("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(EncryptPasswordTest, HashesWindows1252Bytes) {
  EXPECT_EQ(EncryptPassword("\xc3\xa9"), "3406877694691ddd1dfb0aca54681407");      // é = 0xE9
  EXPECT_EQ(EncryptPassword("\xe2\x82\xac"), "8d39dd7eef115ea6975446ef4082951f");  // € = 0x80
  EXPECT_EQ(EncryptPassword("caf\xc3\xa9 \xe2\x82\xac"), "22601339bb7cc8fb5075ec9b37704e30");
}

TEST(EncryptPasswordTest, LengthAndCodePageLimits) {
  EXPECT_EQ(EncryptPassword(std::string(256, 'a')), "81109eec5aa1a284fb5327b10e9c16b9");
  EXPECT_QUORL_ERROR(EncryptPassword(std::string(257, 'a')), errc::kSubscriptOutOfRange, "", "");
  // 256 characters of two bytes each are still 256 characters.
  std::string e256;
  for (int i = 0; i < 256; ++i) e256 += "\xc3\xa9";
  EXPECT_EQ(EncryptPassword(e256).size(), 32u);
  EXPECT_QUORL_ERROR(EncryptPassword("\xc4\x80"), errc::kOverflow, "", "");  // U+0100
  EXPECT_QUORL_ERROR(EncryptPassword("a\xe4\xb8\xad"), errc::kOverflow, "", "");
  // Characters are taken first to last, each converted before it is placed:
  // whichever fault comes first is the error.
  EXPECT_QUORL_ERROR(EncryptPassword(std::string(256, 'a') + "\xc4\x80"), errc::kOverflow, "", "");
  EXPECT_QUORL_ERROR(EncryptPassword(std::string(257, 'a') + "\xc4\x80"), errc::kSubscriptOutOfRange, "", "");
  EXPECT_QUORL_ERROR(EncryptPassword("\xc4\x80" + std::string(300, 'a')), errc::kOverflow, "", "");
}

// Each thread digests with a context of its own: digests made at once on
// several threads are the ones made on one.
TEST(EncryptPasswordTest, ThreadsGiveTheSameDigests) {
  std::vector<std::string> texts;
  for (int i = 0; i < 50; ++i) texts.push_back("key" + std::to_string(i) + (i % 2 ? "\xc3\xa9" : ""));
  std::vector<std::string> expected;
  for (const auto& t : texts) expected.push_back(EncryptPassword(t));
  std::vector<std::vector<std::string>> seen(4);
  std::vector<std::thread> threads;
  for (auto& out : seen) {
    threads.emplace_back([&texts, &out] {
      for (int round = 0; round < 20; ++round)
        for (const auto& t : texts) out.push_back(EncryptPassword(t));
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& out : seen) {
    ASSERT_EQ(out.size(), texts.size() * 20);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], expected[i % texts.size()]);
  }
}

TEST(SecurityTest, ValidateLoginKey) {
  Security s;
  std::string d = EncryptPassword("key1");
  EXPECT_TRUE(s.ValidateLoginKey("key1", d));
  // The digest holds only lower-case hex digits, so an x in first place is sure to differ.
  EXPECT_FALSE(s.ValidateLoginKey("key1", "x" + d.substr(1)));
  // An empty key is refused even with its correct digest.
  EXPECT_FALSE(s.ValidateLoginKey("", EncryptPassword("")));
  EXPECT_FALSE(s.ValidateLoginKey("key1", ""));
  EXPECT_FALSE(s.ValidateLoginKey("key1", std::string(d.size(), 'A')));
}

TEST(SecurityTest, ValidationStringBelongsToThread) {
  Security s;
  s.SetValidationString("LoginKey=a&LoginValue=b");
  // A starting value that is neither expected result, so an empty string seen later proves that
  // the thread really read one.
  std::string seen = "<unset>";
  std::thread other([&] {
    seen = Security().ValidationString();
    Security().SetValidationString("other");
  });
  // The join must come before seen is read, since the other thread writes it without a lock.
  other.join();
  EXPECT_EQ(seen, "");
  EXPECT_EQ(s.ValidationString(), "LoginKey=a&LoginValue=b");
  // The string outlives this object, so it is cleared for later tests on the same thread.
  s.SetValidationString("");
}

TEST(SecurityTest, CreatableByProgId) {
  EXPECT_TRUE(CreateObjectAs<Security>("QuorlLorvix.Security"));
  // The class is found although the name is written in lower case.
  EXPECT_TRUE(CreateObjectAs<Encryption>("quorllorvix.encryption"));
}

class LoginTest : public LoopbackServerTest {};

TEST_F(LoginTest, LocalPathNeedsNoLogin) {
  EXPECT_TRUE(Security().Login("/data/exams"));
  // The scheme is matched in lower case only, so this address counts as a local path: the login
  // succeeds without a request.
  EXPECT_TRUE(Security().Login("HTTP://host/app"));
  EXPECT_TRUE(server().Requests().empty());
}

TEST_F(LoginTest, HandshakeSetsValidationString) {
  Security s;
  ASSERT_TRUE(s.Login(Url("app/")));
  auto r = server().Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].method, "POST");
  EXPECT_EQ(r[0].target, "/app/LoginKey.asp");
  EXPECT_TRUE(r[0].body.empty());
  EXPECT_EQ(r[1].target, "/app/Login.asp?" + s.ValidationString());
  const std::string v = s.ValidationString();
  auto amp = v.find("&LoginValue=");
  ASSERT_EQ(v.rfind("LoginKey=", 0), 0u);
  ASSERT_NE(amp, std::string::npos);
  // "LoginKey=" has 9 characters and "&LoginValue=" has 12. With the key KEY42 amp is 14, so the
  // key is the 5 characters from 9 and the digest starts at 26.
  EXPECT_EQ(v.substr(amp + 12), EncryptPassword(v.substr(9, amp - 9)));
}

TEST_F(LoginTest, BaseIsCutAtLastSlash) {
  Security().Login(Url("app"));  // no final '/': the base is the server root
  auto r = server().Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].target, "/LoginKey.asp");
  EXPECT_EQ(r[1].target.rfind("/Login.asp?LoginKey=", 0), 0u);
}

// The status 500 refuses the login although the reply has a body. The handshake stops after one
// request, before the validation string is replaced.
TEST_F(LoginTest, FirstRequestRefusedKeepsEarlierValidationString) {
  Security s;
  s.SetValidationString("LoginKey=old&LoginValue=old");
  server().ScriptReply("key", 500);
  EXPECT_FALSE(s.Login(Url("")));
  EXPECT_EQ(s.ValidationString(), "LoginKey=old&LoginValue=old");
  EXPECT_EQ(server().Requests().size(), 1u);
}

TEST_F(LoginTest, SecondReplyMustBeExactlyTheAcceptanceWord) {
  const std::string word = settings::AcceptanceWord();
  struct Case {
    std::string text;
    int status;
    bool accepted;
  };
  std::string lower = word;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Case cases[] = {{word, 200, true},
                        {lower, 200, false},
                        {word + "\r\n", 200, false},
                        {word, 302, false},
                        {"", 200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Security s;
    s.SetValidationString("");
    server().ScriptReply("KEY42");
    server().ScriptReply(c.text, c.status);
    EXPECT_EQ(s.Login(Url("")), c.accepted);
    EXPECT_EQ(s.ValidationString(), "LoginKey=KEY42&LoginValue=" + EncryptPassword("KEY42"));
  }
}

TEST_F(LoginTest, KeyEndingInALineBreakStillLogsIn) {
  Security s;
  server().ScriptReply("KEY7\r\n");
  server().ScriptReply(settings::AcceptanceWord());
  EXPECT_TRUE(s.Login(Url("")));
  // The digest is of the key as received; the request line carries it encoded.
  EXPECT_EQ(s.ValidationString(), "LoginKey=KEY7\r\n&LoginValue=" + EncryptPassword("KEY7\r\n"));
  auto r = server().Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].target, "/Login.asp?LoginKey=KEY7%0D%0A&LoginValue=" + EncryptPassword("KEY7\r\n"));
}

TEST_F(LoginTest, AcceptanceWordComesFromSettings) {
  settings::Set("login.acceptance_word", "Admitted!");
  server().ScriptReply("K");
  server().ScriptReply("Admitted!");
  EXPECT_TRUE(Security().Login(Url("")));
  settings::Reload();
}

}  // namespace
}  // namespace quorl
