// quorl::Error is the one exception type the library raises. It carries the
// three values a host sees on a failed call: a 32-bit number, a source and a
// description. Validation errors use the object-error base plus a code;
// run-time failures use the classic automation numbers listed below.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "quorl/frame/export.h"

namespace quorl {

// The object-error base: a class's own error code N is raised as kObjectError + N.
inline constexpr int32_t kObjectError = static_cast<int32_t>(0x80040000u);

// Run-time error numbers shared by the whole library.
namespace errc {
inline constexpr int32_t kInvalidArgument = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kDivisionByZero = 11;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kInputPastEnd = 62;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccess = 75;
inline constexpr int32_t kObjectNotSet = 91;
inline constexpr int32_t kCannotCreateObject = 429;
// A late-bound call (quorl::Dispatch) names no member of the object.
inline constexpr int32_t kMemberNotFound = 438;
// A late-bound call passes too few or too many arguments, or assigns to a
// method or a read-only property.
inline constexpr int32_t kWrongArguments = 450;
inline constexpr int32_t kDuplicateKey = 457;
// A failed HTTP exchange (refused connection, timeout, malformed URL).
inline constexpr int32_t kHttpRequestFailed = static_cast<int32_t>(0x800C0005u);
}  // namespace errc

// The source of run-time errors that are not tied to one class.
inline constexpr const char* kRuntimeSource = "Quorl";

class QUORL_EXPORT Error : public std::exception {
 public:
  Error(int32_t number, std::string source, std::string description);

  int32_t Number() const noexcept { return number_; }
  const std::string& Source() const noexcept { return source_; }
  const std::string& Description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
};

// The standard description of a run-time error number ("Overflow", ...);
// an empty text for numbers outside the table.
QUORL_EXPORT std::string RuntimeErrorDescription(int32_t number);

// Every throw of the library goes through these.
[[noreturn]] QUORL_EXPORT void Raise(int32_t number, const std::string& source,
                                     const std::string& description);
// A run-time error with its standard description and, when `detail` is not
// empty, ": " and the detail appended (the file, URL or value concerned).
[[noreturn]] QUORL_EXPORT void RaiseRuntime(int32_t number, const std::string& detail = "",
                                            const std::string& source = kRuntimeSource);

// `text` (a URL, a request line, a log line) with the value of every
// LoginKey, LoginValue and key parameter (names compared ignoring ASCII case;
// a parameter starts the text or follows '?', '&', ';', a quote or white
// space) shown as "…", as error descriptions show them: for a host that
// logs or shows what the library sent.
QUORL_EXPORT std::string HideSecrets(std::string_view text);

}  // namespace quorl
