// Password digests and the object-server login.
//
// Every password is stored only as its digest: the lowercase hexadecimal MD5
// of the text's Windows-1252 bytes (at most 256 characters). The login
// handshake with the object server yields the validation string
// ("LoginKey=<key>&LoginValue=<digest of key>"), which every later
// object-server request of the calling thread carries.
//
// Thread-safety: the validation string is held per thread; a login on one
// thread does not authenticate requests made on another.
#pragma once

#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

// The digest of a text. Raises subscript out of range (9) for a text longer
// than 256 characters and overflow (6) for a character outside Windows-1252.
// When the digest cannot be computed, returns a failure text instead
// ("EncryptPassword Error: ... fails with error = <code>").
QUORL_EXPORT std::string EncryptPassword(const std::string& text);

// The calling thread's validation string (empty until set).
QUORL_EXPORT const std::string& CurrentValidationString();
QUORL_EXPORT void SetCurrentValidationString(const std::string& value);

// The digest offered as a creatable class.
class QUORL_EXPORT Encryption : public Object {
 public:
  const char* ClassName() const override { return "Encryption"; }
  // EncryptPassword(Source).
  std::string Encrypt(const std::string& Source);
};

class QUORL_EXPORT Security : public Object {
 public:
  const char* ClassName() const override { return "Security"; }

  // The login handshake. True at once for a local path (nothing is sent);
  // otherwise posts to LoginKey.asp, sets the validation string from the key,
  // posts to Login.asp and returns whether the server answered status 200 with
  // the acceptance word (settings: login.acceptance_word). A status other than
  // 200 on the first request returns false and leaves the validation string
  // as it was. A request that cannot be carried out raises.
  bool Login(std::string& ServerPath);
  // Overload for temporaries; ServerPath is never changed.
  bool Login(const std::string& ServerPath);
  std::string ValidationString();
  void SetValidationString(std::string& theString);
  void SetValidationString(const std::string& theString);
  // True when neither argument is empty and LoginValue is the digest of LoginKey.
  bool ValidateLoginKey(const std::string& LoginKey, const std::string& LoginValue);
};

}  // namespace quorl
