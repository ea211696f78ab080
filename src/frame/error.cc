/*
 * Turns error numbers into fixed messages and throws them as Error exceptions.
 * RuntimeErrorDescription supplies the message, RaiseRuntime extends it with a detail, and Raise
 * takes a description as it is. Both raising functions end in a throw, so control never returns to
 * their caller.
 */
#include "quorl/frame/error.h"

#include <utility>

namespace quorl {

// The strings arrive by value and are moved into the members, so a temporary passed in is not
// copied again.
Error::Error(int32_t number, std::string source, std::string description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {}

std::string RuntimeErrorDescription(int32_t number) {
  switch (number) {
    case errc::kInvalidArgument:
      return "Invalid procedure call or argument";
    case errc::kOverflow:
      return "Overflow";
    case errc::kSubscriptOutOfRange:
      return "Subscript out of range";
    case errc::kDivisionByZero:
      return "Division by zero";
    case errc::kTypeMismatch:
      return "Type mismatch";
    case errc::kFileNotFound:
      return "File not found";
    case errc::kInputPastEnd:
      return "Input past end of file";
    case errc::kPermissionDenied:
      return "Permission denied";
    case errc::kPathFileAccess:
      return "Path/File access error";
    case errc::kObjectNotSet:
      return "Object variable or With block variable not set";
    case errc::kCannotCreateObject:
      return "ActiveX component can't create object";
    case errc::kMemberNotFound:
      return "Object doesn't support this property or method";
    case errc::kWrongArguments:
      return "Wrong number of arguments or invalid property assignment";
    case errc::kDuplicateKey:
      return "This key is already associated with an element of this collection";
    case errc::kHttpRequestFailed:
      return "The HTTP request could not be carried out";
    // A number outside the list has no message; the empty result is an answer, not a failure.
    default:
      return "";
  }
}

void Raise(int32_t number, const std::string& source, const std::string& description) {
  throw Error(number, source, description);
}

void RaiseRuntime(int32_t number, const std::string& detail, const std::string& source) {
  std::string description = RuntimeErrorDescription(number);
  // With kOverflow and the detail "40000" the description becomes "Overflow: 40000"; an empty
  // detail leaves the fixed message without a trailing colon.
  if (!detail.empty()) description += ": " + detail;
  throw Error(number, source, description);
}

}  // namespace quorl
