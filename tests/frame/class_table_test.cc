/*
 * Checks the list of classes that the library publishes and the creation of objects from it. A
 * ProgID is looked up in the table without regard to letter case, the factory registered for that
 * class is called, and a missing entry or factory becomes a "can't create object" error. Factories
 * sit in a registry shared by the whole process, so tests that change one do it through a scoped
 * guard that restores the former factory. Identifiers, names and enumeration values are compared
 * with literals, because programs outside the library depend on them.
 */
#include "quorl/frame/class_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "frame/class_registry.h"
#include "support/error_assert.h"

namespace quorl {
namespace {

// Installs a factory for one class of the table and puts back what was there.
class ScopedFactory {
 public:
  // The exchange installs the new factory and returns the old one in a single step. A null factory
  // is allowed and leaves the class listed but impossible to create. Since the destructor
  // restores, the old factory also comes back when an ASSERT leaves the test early.
  ScopedFactory(const char* name, ClassFactory factory)
      : name_(name), previous_(frame::ExchangeClassFactory(name, factory)) {}
  ~ScopedFactory() { frame::ExchangeClassFactory(name_, previous_); }

 private:
  std::string name_;
  ClassFactory previous_;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits.
bool IsGuid(const std::string& s) {
  // The length is tested first, so front() and back() are not reached for an empty string. 38 is
  // 32 digits, 4 dashes and 2 braces.
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    // Index 0 is the brace, so the first group of eight digits fills 1 to 8 and its dash is at 9;
    // groups of four put the others at 14, 19 and 24.
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    bool hex = (s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F');
    // A dash position accepts nothing but a dash and the rest nothing but a digit, so a misplaced
    // dash or a lower-case letter fails.
    if (dash ? s[i] != '-' : !hex) return false;
  }
  return true;
}

// Reports the name of a listed class, so it can stand in for that class when its factory is
// replaced.
struct FakeDiscManager : Object {
  const char* ClassName() const override { return "ModuleDiscManager"; }
};
ObjectPtr MakeFake() { return std::make_shared<FakeDiscManager>(); }

TEST(ClassTableTest, TypeLibraryIdentity) {
  const TypeLibraryInfo& lib = TypeLibrary();
  EXPECT_STREQ(lib.name, "QuorlLorvix");
  EXPECT_EQ(lib.major_version, 1);
  EXPECT_EQ(lib.minor_version, 0);
  EXPECT_EQ(lib.locale, 1033);
  EXPECT_STREQ(lib.library_id, "{55A4CFA2-B279-4751-A031-0B6897F6B6A8}");
}

TEST(ClassTableTest, ListsEveryClassWithWellFormedDistinctIdentifiers) {
  const auto& table = ClassTable();
  // Has to be an ASSERT: the lines below read the first, eleventh and last rows, which must exist.
  ASSERT_EQ(table.size(), 36u);
  EXPECT_STREQ(table.front().name, "ExamList");
  EXPECT_STREQ(table[10].name, "TextBook");
  EXPECT_STREQ(table.back().name, "Preferences");
  std::set<std::string> ids;
  for (const ClassInfo& c : table) {
    EXPECT_EQ(c.prog_id, std::string("QuorlLorvix.") + c.name);
    EXPECT_EQ(c.interface_name, std::string("_") + c.name);
    EXPECT_TRUE(IsGuid(c.class_id)) << c.class_id;
    EXPECT_TRUE(IsGuid(c.interface_id)) << c.interface_id;
    ids.insert(c.class_id);
    ids.insert(c.interface_id);
  }
  // 36 classes with two identifiers apiece give 72. The set drops repeats, so a smaller size means
  // that an identifier is used twice, be it within one class or across two.
  EXPECT_EQ(ids.size(), 72u);
}

// The test above checks form and distinctness alone; an identifier exchanged for another valid one
// would pass there and fail here.
TEST(ClassTableTest, IdentifiersOfSomeClasses) {
  struct Case {
    const char* name;
    const char* class_id;
    const char* interface_id;
  } cases[] = {
      {"ExamList", "{080F85FC-BE4C-4050-91A5-7B84B4322755}", "{8CC0F104-37F5-4289-96CF-B02859B39B1D}"},
      {"TextBook", "{51098A43-6E0A-4D88-91CE-C2C184CF51AE}", "{D734C714-3618-4306-B102-F893C901F746}"},
      {"Exam", "{F24D9E8D-C1B0-4AF1-9F03-ADF9B1D110AE}", "{A8C0E995-4FDE-41B7-9CDA-551B257CF2FB}"},
      {"Students", "{42CAD69D-CE6B-4DCD-8F8E-2732BB7890EC}", "{E2B6886F-9D42-42D2-A9D5-F62ED6DE7C8A}"},
      {"Preferences", "{297DA5F5-CF62-425E-8855-DD8429C6067B}", "{8D9F7CF4-97AE-484A-A97B-60DA00C2FA97}"},
  };
  for (const auto& c : cases) {
    const ClassInfo* info = FindClass(c.name);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_STREQ(info->class_id, c.class_id);
    EXPECT_STREQ(info->interface_id, c.interface_id);
  }
}

// FindClass takes the full ProgID as well as the bare class name. It does not trim: the name with
// a trailing blank finds nothing, and neither does the prefix by itself.
TEST(ClassTableTest, FindClassIgnoresCase) {
  for (const char* name :
       {"Quorllorvix.TextBook", "QUORLLORVIX.TEXTBOOK", "quorllorvix.textbook", "textBook"}) {
    const ClassInfo* info = FindClass(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_STREQ(info->name, "TextBook");
  }
  for (const char* name : {"QuorlLorvix.Nope", "", "QuorlLorvix.", "QuorlLorvix.TextBook "}) {
    EXPECT_EQ(FindClass(name), nullptr) << name;
  }
}

TEST(ClassTableTest, CreateObjectOfAnUnknownProgIdRaises429) {
  EXPECT_QUORL_ERROR(CreateObject("QuorlLorvix.Nope"), errc::kCannotCreateObject, "Quorl",
                     "ActiveX component can't create object: QuorlLorvix.Nope");
  // Creation goes by ProgID; the bare class name is no ProgID.
  EXPECT_QUORL_ERROR(CreateObject("Exam"), errc::kCannotCreateObject, "Quorl",
                     "ActiveX component can't create object: Exam");
}

TEST(ClassTableTest, CreateObjectOfAListedClassWithoutFactoryNamesTheClass) {
  ScopedFactory none("ModuleDiscManager", nullptr);
  // The request is in lower case but the message has the table's spelling, which shows that the
  // class was found and just its factory was absent.
  EXPECT_QUORL_ERROR(CreateObject("quorllorvix.modulediscmanager"), errc::kCannotCreateObject, "Quorl",
                     "ActiveX component can't create object: QuorlLorvix.ModuleDiscManager "
                     "(class ModuleDiscManager is not built into this library)");
}

TEST(ClassTableTest, CreateObjectUsesTheRegisteredFactory) {
  ScopedFactory fake("ModuleDiscManager", MakeFake);
  ObjectPtr a = CreateObject("Quorllorvix.ModuleDiscManager");
  ObjectPtr b = CreateObject("QuorlLorvix.ModuleDiscManager");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);  // every call makes a new instance
  // The typed form creates the object and then casts it; the struct Other below is unrelated to
  // the fake, so there the cast fails and a type mismatch is raised.
  EXPECT_NE(CreateObjectAs<FakeDiscManager>("QUORLLORVIX.MODULEDISCMANAGER"), nullptr);
  struct Other : Object {
    const char* ClassName() const override { return "Other"; }
  };
  EXPECT_QUORL_ERROR(CreateObjectAs<Other>("QuorlLorvix.ModuleDiscManager"), errc::kTypeMismatch, "Quorl",
                     "Type mismatch: QuorlLorvix.ModuleDiscManager");
}

TEST(ClassTableTest, RegistrationOnlyForListedClassesAndOnlyOnce) {
  EXPECT_FALSE(RegisterClassFactory("NotAClass", MakeFake));
  EXPECT_FALSE(RegisterClassFactory(nullptr, MakeFake));
  // Empties the slot first, since registration is refused while a factory is present. The order
  // below matters: the refused null must leave the slot free for MakeFake, after which a second
  // attempt is turned down. At the end the guard removes MakeFake again.
  ScopedFactory none("ModuleDiscManager", nullptr);
  EXPECT_FALSE(RegisterClassFactory("ModuleDiscManager", nullptr));
  EXPECT_TRUE(RegisterClassFactory("ModuleDiscManager", MakeFake));
  EXPECT_FALSE(RegisterClassFactory("ModuleDiscManager", MakeFake));
  EXPECT_NE(CreateObject("QuorlLorvix.ModuleDiscManager"), nullptr);
}

TEST(ClassTableTest, EveryBuiltClassCreatesItsOwnClass) {
  for (const ClassInfo& c : ClassTable()) {
    ObjectPtr object;
    try {
      object = CreateObject(c.prog_id);
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errc::kCannotCreateObject);
      // A listed class may lack a factory, but then the error must be the "cannot create" one; a
      // class that can be created must report the name it is listed under.
      continue;  // not built into this library yet
    }
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->ClassName(), c.name);
  }
}

TEST(ClassTableTest, Enumerations) {
  const auto& enums = Enumerations();
  ASSERT_EQ(enums.size(), 6u);
  const char* names[] = {"LessonTypes",   "ExamTypes",   "LessonObjTypes",
                         "LessonSources", "ExamSources", "TutorialTypes"};
  // Fixes the order of the enumerations, on which the index numbers passed to value() below rely.
  for (std::size_t i = 0; i < enums.size(); ++i) EXPECT_STREQ(enums[i].name, names[i]);
  // Finds a member's value by name within enumeration number e. An unknown name records a failure
  // and returns -999, so the test goes on to the remaining checks.
  auto value = [&](std::size_t e, const char* member) {
    for (const EnumMember& m : enums[e].members)
      if (std::string(m.name) == member) return m.value;
    ADD_FAILURE() << member;
    return -999;
  };
  EXPECT_EQ(value(0, "All"), static_cast<int32_t>(LessonTypes::All));
  EXPECT_EQ(value(1, "Student"), static_cast<int32_t>(ExamTypes::Student));
  EXPECT_EQ(value(2, "LessonObjType_Textbook"), 2);
  EXPECT_EQ(value(3, "TextBook"), static_cast<int32_t>(LessonSources::TextBook));
  EXPECT_EQ(value(3, "Temporary"), 4);
  EXPECT_EQ(value(4, "Practice"), static_cast<int32_t>(ExamSources::Practice));
  EXPECT_EQ(value(5, "TutorialNoExpand"), static_cast<int32_t>(TutorialTypes::TutorialNoExpand));
  EXPECT_EQ(enums[3].members.size(), 5u);
  EXPECT_EQ(value(1, "All"), -1);
}

}  // namespace
}  // namespace quorl
