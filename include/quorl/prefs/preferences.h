// quorl::Preferences is the set of rules an exam is taken under: login,
// exam password, retakes, feedback, printing, time limit, random order,
// availability dates, hints, references, self-registration, pausing, delayed
// results and remediation. It is stored as a document of its own (root
// element `pref`) and, through LoadFromXMLNode / SaveToXMLNode, as the `pref`
// element inside exam-list and exam documents.
//
// The exam password is held only as its digest (EncryptPassword); it is
// reached through EncryptedPasswordProp, CheckPassword and SetPassword.
//
// Thread-safety: an object is used by one thread.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT Preferences : public Object {
 public:
  const char* ClassName() const override { return "Preferences"; }

  // Plain read/write fields, in the object model's order; no checks. The time
  // limit and the date texts are stored unchanged, never interpreted here.
  bool StudentLoginRequired = false;
  bool ExamPWRequired = false;
  bool ExamRetakeAllowed = false;
  bool QuestionRetakeAllowed = true;
  int16_t QuestionRetakeCount = 1;
  bool DisplayFeedback = true;
  bool EnablePrinting = true;
  bool DetailedFeedback = true;
  int16_t TimeLimit = 30;
  bool RandomQuestionOrder = false;
  int16_t RandomQuestionLimit = 0;
  bool Inherited = true;
  bool hasPassword = false;
  std::string StartDate;
  std::string EndDate;
  bool DisplayHint = false;
  bool EnableRef = true;
  bool AllowSelfRegister = true;
  bool EnablePause = true;
  std::string DelayExamResultsDate;
  bool DisplayRemediation = true;

  // The stored digest, as it is.
  std::string EncryptedPasswordProp() const;
  // Stores the text as the digest, unchanged and unhashed; hasPassword and
  // ExamPWRequired are not touched.
  void SetEncryptedPasswordProp(const std::string& value);

  // True for any password when hasPassword is false; otherwise whether the
  // digest equals EncryptPassword(password) exactly. Raises what
  // EncryptPassword raises (a text over 256 characters, a character outside
  // Windows-1252).
  bool CheckPassword(const std::string& password);
  // A non-empty password: stores its digest and makes hasPassword and
  // ExamPWRequired true; an empty one clears the digest and both flags.
  void SetPassword(const std::string& password);

  // Reads a `pref` element (any name). Always true; a lenient Boolean or
  // integer that does not convert raises the conversion error, and the fields
  // read before it keep their new values.
  bool LoadFromXMLNode(pugi::xml_node PrefXMLNode);
  // Writes the attribute and children of the `pref` element into prefNode.
  // Always true.
  bool SaveToXMLNode(pugi::xml_node prefNode);

  // Loads a preferences document (ObjName "Preferences", full form). False
  // when it did not load; the object is then unchanged.
  bool Load(const std::string& filename);
  // Saves a `pref` document. Always true, also when the server answered with
  // a message (which is shown).
  bool Save(const std::string& filename);

 private:
  std::string password_;  // the digest
};

}  // namespace quorl
