// The class table: every creatable class with its ProgID, class identifier
// and default interface, the type library's identity, the published
// enumerations, and creation by ProgID (letter case ignored).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorl/frame/error.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

struct ClassInfo {
  const char* name;            // "Exam"
  const char* prog_id;         // "QuorlLorvix.Exam"
  const char* class_id;        // "{F24D9E8D-...}"
  const char* interface_name;  // "_Exam"
  const char* interface_id;    // "{A8C0E995-...}"
};

struct TypeLibraryInfo {
  const char* name;  // "QuorlLorvix"
  int major_version;
  int minor_version;
  int locale;  // 1033
  const char* library_id;
};

// The type library's name, version, locale and identifier.
QUORL_EXPORT const TypeLibraryInfo& TypeLibrary();
// All classes, in the table's order.
QUORL_EXPORT const std::vector<ClassInfo>& ClassTable();
// The class whose ProgID or class name matches ignoring case; null when none.
QUORL_EXPORT const ClassInfo* FindClass(const std::string& prog_id_or_name);

// Creates an instance by ProgID ("QuorlLorvix.Exam"; letter case ignored; the
// bare class name is no ProgID). Raises 429 (kCannotCreateObject, source
// "Quorl") with "ActiveX component can't create object: <progid>" when the
// ProgID is not in the table, and with " (class <name> is not built into this
// library)" appended when the class is listed but has no factory.
QUORL_EXPORT ObjectPtr CreateObject(const std::string& prog_id);
// Creates by ProgID and casts; raises as CreateObject does, and type
// mismatch (13) naming the ProgID when the object created is not a T.
template <class T>
std::shared_ptr<T> CreateObjectAs(const std::string& prog_id) {
  std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(CreateObject(prog_id));
  if (!object) RaiseRuntime(errc::kTypeMismatch, prog_id);
  return object;
}

// Registration of a class's factory; done once per class by
// QUORL_REGISTER_CLASS in the class's source file. Returns false and changes
// nothing when the name (class name or ProgID, case ignored) is not in the
// table, the factory is null, or the class already has a factory. Safe to
// call during static initialisation.
using ClassFactory = ObjectPtr (*)();
QUORL_EXPORT bool RegisterClassFactory(const char* class_name, ClassFactory factory);

// Enumerations published with the class table.
enum class LessonTypes : int32_t { All = -1, Raw = 1, Student = 2 };
enum class ExamTypes : int32_t { All = -1, Raw = 1, Student = 2 };
enum class LessonObjTypes : int32_t { LessonObjType_Lesson = 1, LessonObjType_Textbook = 2 };
enum class LessonSources : int32_t { Custom = 0, Canned = 1, TextBook = 2, Results = 3, Temporary = 4 };
enum class ExamSources : int32_t { Custom = 0, Canned = 1, Practice = 2, Results = 3, Temporary = 4 };
enum class TutorialTypes : int32_t { TutorialNormal = 0, TutorialNoExpand = 1, TutorialSingle = 2 };

struct EnumMember {
  const char* name;
  int32_t value;
};
struct EnumInfo {
  const char* name;
  std::vector<EnumMember> members;
};
// The six enumerations of the type library, in its order, with their members.
QUORL_EXPORT const std::vector<EnumInfo>& Enumerations();

}  // namespace quorl

// Registers class `cls` (a quorl class with a default constructor) under its
// class-table name; place once in the class's .cc file, at namespace scope.
#define QUORL_REGISTER_CLASS(cls)                                                                          \
  namespace {                                                                                              \
  [[maybe_unused]] const bool quorl_registered_##cls =                                                     \
      ::quorl::RegisterClassFactory(#cls, []() -> ::quorl::ObjectPtr { return std::make_shared<cls>(); }); \
  }
