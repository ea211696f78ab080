/*
 * Tests a single student record: reading it from XML and writing it back, property lookup by name
 * and index, password checks, validation and cloning. Documents go in through LoadXml and come out
 * through SavedXml, and the saved text is compared or searched to see what the record holds. The
 * catalogue argument decides how references are treated: a Courses object has them resolved, the
 * null value lets them through unchecked. A student keeps state from one load to the next, so the
 * case tables that set or load fields build a new one per case, while a few tests reuse one on
 * purpose.
 */
#include "quorl/roster/student.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xml.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/class_table.h"
#include "quorl/store/security.h"
#include "support/document_helpers.h"
#include "support/error_assert.h"

namespace quorl {
namespace {

// A catalogue of course 10 (sections A and B) and course 20 (no sections).
std::shared_ptr<Courses> Catalogue() {
  pugi::xml_document doc;
  xml::Parse(doc,
             "<classes><class><id>10</id><className>Word</className><sectionList>"
             "<section><id>A</id></section><section><id>B</id></section></sectionList></class>"
             "<class><id>20</id><className>Excel</className></class></classes>");
  // The document is local and gone once this function returns, so the collection must hold its own
  // data rather than nodes of the tree.
  auto courses = std::make_shared<Courses>();
  courses->LoadFromXMLNode(doc.document_element(), Variant::Null());
  return courses;
}

// The content is pasted in unescaped, so callers can pass nested markup, CDATA, comments and
// instructions.
std::string Element(const std::string& inner) { return "<student>" + inner + "</student>"; }

// The round-trip test compares the saved text with this literal, so the elements must stand in the
// order the save writes them, without white space between them. The section is a small "a"
// although the catalogue names it "A", which lets one document cover both the lookup and the kept
// spelling.
constexpr const char* kFull =
    "<student><id>SID00001</id><name><first>Ann</first><middle>Q</middle><last>Lee</last></name>"
    "<classRef>10</classRef><sectionRef>a</sectionRef><username>alee</username>"
    "<password>0123456789abcdef0123456789abcdef</password></student>";

TEST(StudentTest, CreatableByProgId) {
  auto student = CreateObjectAs<Student>("quorllorvix.STUDENT");
  // A fatal check, because the lines below dereference the pointer.
  ASSERT_TRUE(student);
  EXPECT_FALSE(student->hasPassword);
  EXPECT_EQ(student->StudentID(), "");
}

TEST(StudentTest, GetPropertyIndexIgnoresLetterCase) {
  struct Case {
    const char* name;
    int16_t index;
  };
  // Seven names map to 0 through 6 and the rest give -1: a name with a trailing space is not
  // trimmed, and hasPassword is a member but no property. In the last case the escape \xbf ends
  // before "t", which is no hex digit, so the bytes are the two of U+017F followed by "tudentid".
  const Case cases[] = {
      {"STUDENTID", 0},    {"lastname", 1},         {"FirstName", 2}, {"middleInit", 3}, {"course", 4},
      {"SECTION", 5},      {"userName", 6},         {"Name", -1},     {"", -1},          {"UserName ", -1},
      {"hasPassword", -1}, {"\xc5\xbftudentid", 0},  // U+017F LATIN SMALL LETTER LONG S folds to "s"
  };
  Student student;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(student.GetPropertyIndex(c.name), c.index);
  }
}

TEST(StudentTest, GetPropertyReadsTheValueTable) {
  Student student;
  ASSERT_TRUE(LoadXml(student, kFull, Variant::Null()));
  // Positions 0 to 6 follow GetPropertyIndex, so the last name comes before the first. Positions 7
  // to 10 are valid too but give empty strings, and the digest that kFull loads appears at none of
  // them.
  const char* expected[] = {"SID00001", "Lee", "Ann", "Q", "10", "a", "alee", "", "", "", ""};
  for (int16_t i = 0; i <= 10; ++i) {
    SCOPED_TRACE(i);
    Variant v = student.GetProperty(i);
    EXPECT_EQ(v.type(), Variant::Type::String);
    EXPECT_EQ(v.ToText(), expected[i]);
  }
  // -1 is what GetPropertyIndex returns for an unknown name, so passing its result on unchecked
  // raises this error.
  EXPECT_QUORL_ERROR(student.GetProperty(-1), errc::kSubscriptOutOfRange, "", "");
  EXPECT_QUORL_ERROR(student.GetProperty(11), errc::kSubscriptOutOfRange, "", "");
}

TEST(StudentTest, LoadReadsEveryFieldAndSaveWritesItBack) {
  Student student;
  ASSERT_TRUE(LoadXml(student, kFull, Catalogue()));
  EXPECT_EQ(student.StudentID(), "SID00001");
  EXPECT_EQ(student.FirstName(), "Ann");
  EXPECT_EQ(student.MiddleInit(), "Q");
  EXPECT_EQ(student.LastName(), "Lee");
  EXPECT_EQ(student.Course(), "10");
  EXPECT_EQ(student.Section(), "a");  // stored as written, resolved ignoring case
  EXPECT_EQ(student.UserName(), "alee");
  EXPECT_TRUE(student.hasPassword);
  // The save gets a catalogue built anew, so the references have to resolve by their text and not
  // through objects kept from the load. The password comes back unchanged, since the element holds
  // the digest and is not digested again.
  EXPECT_EQ(SavedXml(student, "student", Catalogue()), kFull);
}

TEST(StudentTest, SaveOmitsEmptyOptionalElements) {
  Student student;
  // id, name with first and last, and username are written even when empty; middle, classRef,
  // sectionRef and password appear only when they have a value.
  EXPECT_EQ(SavedXml(student, "student", Variant::Null()),
            "<student><id/><name><first/><last/></name><username/></student>");
  student.SetStudentID("S1");
  student.SetSection("A");  // a section without course, no catalogue: written as it is
  student.SetPassword("secret");
  // The comparison works only because EncryptPassword gives the same text for the same password on
  // each call.
  EXPECT_EQ(SavedXml(student, "student", Variant::Null()),
            "<student><id>S1</id><name><first/><last/></name><sectionRef>A</sectionRef><username/>"
            "<password>" +
                EncryptPassword("secret") + "</password></student>");
}

TEST(StudentTest, RequiredElementsAndNullCatalogue) {
  Student student;
  EXPECT_QUORL_ERROR(LoadXml(student, Element("<name><first>A</first></name>"), Variant::Null()),
                     errc::kObjectNotSet, "", "");
  // The id is read before the name is looked for, so a failed load can leave the record partly
  // changed.
  EXPECT_QUORL_ERROR(LoadXml(student, Element("<id>S1</id>"), Variant::Null()), errc::kObjectNotSet, "", "");
  EXPECT_EQ(student.StudentID(), "S1");  // set before the error, and kept

  // A comment in place of a student element has neither child.
  pugi::xml_document doc;
  // Were comments dropped in parsing, as pugixml does by default, first_child() would be a null
  // node and the check below would cover a different case.
  xml::Parse(doc, "<students><!-- note --></students>");
  EXPECT_QUORL_ERROR(student.LoadFromXMLNode(doc.document_element().first_child(), Variant::Null()),
                     errc::kObjectNotSet, "", "");

  // With the null value any reference text is accepted.
  Student free;
  ASSERT_TRUE(LoadXml(free,
                      Element("<id>S2</id><name/><classRef>nowhere</classRef><sectionRef>Z</sectionRef>"),
                      Variant::Null()));
  EXPECT_EQ(free.Course(), "nowhere");
  EXPECT_EQ(free.Section(), "Z");
}

TEST(StudentTest, LoadTakesTheFirstNodeOfEachNameWithAllItsText) {
  struct Case {
    const char* inner;  // the student element's content
    const char* id;
    const char* first;
    const char* last;
    const char* user;
  };
  const Case cases[] = {
      // Children in any order; the first of two of a name counts.
      {"<username>u</username><name><last>L</last><first>F</first></name><id>S1</id><id>S2</id>", "S1", "F",
       "L", "u"},
      // The text of mixed content and CDATA, with comments between children.
      {"<id>S<b>1</b>x</id><!-- c --><name><first><![CDATA[a<b]]></first><last>A<!-- c -->B</last></name>",
       "S1x", "a<b", "AB", ""},
      // Only elements count: a processing instruction of the same name is
      // passed over.
      {"<?id pi-id?><id>S3</id><name><?first pi-first?></name>", "S3", "", "", ""},
      // Empty elements clear nothing they do not name.
      {"<id/><name><first/><last/></name><username/>", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner);
    // A new student per case, so an empty expected value cannot be hidden by text from the case
    // before.
    Student student;
    ASSERT_TRUE(LoadXml(student, Element(c.inner), Variant::Null()));
    EXPECT_EQ(student.StudentID(), c.id);
    EXPECT_EQ(student.FirstName(), c.first);
    EXPECT_EQ(student.LastName(), c.last);
    EXPECT_EQ(student.UserName(), c.user);
  }
}

TEST(StudentTest, LoadChecksReferencesAgainstTheCatalogue) {
  // The load reports its source with a small "s", while the save test further down expects a
  // capital one.
  const char* kSource = "student:LoadFromXMLNode";
  struct Case {
    const char* refs;
    int32_t code;
    const char* description;
    const char* course_after;  // the course field after the error
  };
  // An empty classRef counts as a bad reference, unlike an absent one. The course is stored as
  // soon as it resolves and before the section is looked at: with course 20 and section A the
  // error is 633 and the course stays "20", while with course 30 the error is 631 and the field
  // stays empty.
  const Case cases[] = {
      {"<classRef>30</classRef>", 631, "Invalid class reference id", ""},
      {"<classRef></classRef>", 631, "Invalid class reference id", ""},
      {"<sectionRef>A</sectionRef>", 632, "section reference without valid class", ""},
      {"<classRef>20</classRef><sectionRef>A</sectionRef>", 633, "invalid section reference", "20"},
      {"<classRef>10</classRef><sectionRef>C</sectionRef>", 633, "invalid section reference", "10"},
  };
  auto catalogue = Catalogue();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refs);
    Student student;
    EXPECT_QUORL_ERROR(LoadXml(student, Element(std::string("<id>S1</id><name/>") + c.refs), catalogue),
                       kObjectError + c.code, kSource, c.description);
    EXPECT_EQ(student.StudentID(), "S1");
    EXPECT_EQ(student.Course(), c.course_after);
    EXPECT_EQ(student.Section(), "");
  }
  // Anything but a Courses object is an empty catalogue.
  Student student;
  // The text "10" equals an existing course id, which shows that the argument's type decides and
  // not its content.
  EXPECT_QUORL_ERROR(LoadXml(student, Element("<id>S1</id><name/><classRef>10</classRef>"), Variant("10")),
                     kObjectError + 631, kSource, "Invalid class reference id");
}

TEST(StudentTest, SectionResolvesAgainstCourseOfAnEarlierLoad) {
  auto catalogue = Catalogue();
  Student student;
  ASSERT_TRUE(LoadXml(student, Element("<id>S1</id><name/><classRef>10</classRef>"), catalogue));
  // This document has no classRef, yet B is found: the load leaves the course resolved by the
  // previous one in place. On a new student the same document raises 632.
  EXPECT_TRUE(LoadXml(student, Element("<id>S1</id><name/><sectionRef>B</sectionRef>"), catalogue));
  EXPECT_EQ(student.Section(), "B");

  // A clone does not carry the resolved course.
  auto clone = student.Clone();
  EXPECT_QUORL_ERROR(LoadXml(*clone, Element("<id>S1</id><name/><sectionRef>B</sectionRef>"), catalogue),
                     kObjectError + 632, "student:LoadFromXMLNode", "section reference without valid class");
}

TEST(StudentTest, SaveChecksReferencesAgainstTheCatalogue) {
  const char* kSource = "Student:SaveToXMLNode";
  struct Case {
    const char* course;
    const char* section;
    int32_t number;
    const char* description;
  };
  // The course is checked before the section, so 30 with A reports 641 even though a section A
  // exists in course 10.
  const Case cases[] = {
      {"30", "B", kObjectError + 641, "Invalid course ID"},
      {"30", "A", kObjectError + 641, "Invalid course ID"},
      {"20", "A", kObjectError + 642, "Invalid Section reference"},
      {"10", "Q", kObjectError + 642, "Invalid Section reference"},
      // A section without course: the course lookup fails with the collection's error.
      {"", "A", errc::kInvalidArgument, ""},
  };
  auto catalogue = Catalogue();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.course) + "/" + c.section);
    Student student;
    student.SetCourse(c.course);
    student.SetSection(c.section);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("student");
    EXPECT_QUORL_ERROR(student.SaveToXMLNode(node, doc, catalogue), c.number,
                       c.number == errc::kInvalidArgument ? "" : kSource, c.description);
    // Without a catalogue the same references are written unchecked.
    std::string unchecked = SavedXml(student, "student", Variant::Null());
    // An empty course writes no classRef element, so there is nothing to search for in the last
    // case.
    if (*c.course) {
      // The closing "<" makes the whole value count: "10" would not be found in an element holding
      // "100".
      EXPECT_NE(unchecked.find(std::string("<classRef>") + c.course + "<"), std::string::npos);
    }
    EXPECT_NE(unchecked.find(std::string("<sectionRef>") + c.section + "<"), std::string::npos);
  }
  Student valid;
  valid.SetCourse("10");
  valid.SetSection("b");
  // Section "b" resolves to the catalogue's "B" but is written as it was set.
  EXPECT_NE(SavedXml(valid, "student", catalogue).find("<classRef>10</classRef><sectionRef>b</sectionRef>"),
            std::string::npos);
}

TEST(StudentTest, PasswordDigestRules) {
  Student student;
  EXPECT_TRUE(student.CheckPassword("anything"));  // no password: any is accepted

  student.SetPassword("Secret1");
  EXPECT_TRUE(student.hasPassword);
  EXPECT_TRUE(student.CheckPassword("Secret1"));
  EXPECT_FALSE(student.CheckPassword("secret1"));

  // A password the digest refuses leaves the record as it was.
  EXPECT_QUORL_ERROR(student.SetPassword(std::string(257, 'x')), errc::kSubscriptOutOfRange, "", "");
  // The 257 characters were refused before the old digest was replaced, so the earlier password
  // still matches.
  EXPECT_TRUE(student.CheckPassword("Secret1"));

  student.SetPassword("");
  EXPECT_FALSE(student.hasPassword);
  // An empty password removes the digest as well as the flag; otherwise the save would still write
  // the element.
  EXPECT_EQ(SavedXml(student, "student", Variant::Null()).find("<password>"), std::string::npos);

  // SetEncryptedPassword stores the text as the digest and leaves hasPassword.
  student.SetEncryptedPassword(EncryptPassword("other"));
  EXPECT_FALSE(student.hasPassword);
  // CheckPassword looks at hasPassword first: while it is false any text is accepted, although a
  // digest of "other" is stored. Code that calls SetEncryptedPassword has to set the flag itself
  // for the digest to count.
  EXPECT_TRUE(student.CheckPassword("wrong"));
  student.hasPassword = true;
  EXPECT_TRUE(student.CheckPassword("other"));
  EXPECT_FALSE(student.CheckPassword("wrong"));
}

TEST(StudentTest, LoadWithoutPasswordKeepsDigestButClearsHasPassword) {
  Student student;
  student.SetPassword("kept");
  ASSERT_TRUE(LoadXml(student, Element("<id>S1</id><name/>"), Variant::Null()));
  EXPECT_FALSE(student.hasPassword);
  EXPECT_TRUE(student.CheckPassword("anything"));
  // The save goes by the stored digest and not by hasPassword, so the element is written while the
  // flag is false. Loading that text again would set the flag, as the load below does.
  EXPECT_NE(SavedXml(student, "student", Variant::Null())
                .find("<password>" + EncryptPassword("kept") + "</password>"),
            std::string::npos);

  ASSERT_TRUE(LoadXml(student, Element("<id>S1</id><name/><password>abc</password>"), Variant::Null()));
  EXPECT_TRUE(student.hasPassword);
  // The element's text "abc" replaced the digest as it stands, so the old password no longer
  // matches.
  EXPECT_FALSE(student.CheckPassword("kept"));
}

TEST(StudentTest, ValidateReportsTheFirstProblem) {
  struct Case {
    const char* course;
    const char* section;
    const char* user;
    int16_t code;  // 0: valid
    const char* description;
  };
  // The checks run in the order course, section, user name, and the first failure is reported: 30
  // with an empty user gives 631, not 636. A user name of blanks alone counts as missing, while "
  // x " passes. The codes are plain numbers here, without the kObjectError offset that the load
  // adds to 631 and 633.
  const Case cases[] = {
      {"10", "A", "alee", 0, ""},
      {"10", "", "alee", 0, ""},
      {"", "ZZ", "alee", 0, ""},  // a section without course is accepted
      {"30", "A", "", 631, "Course is invalid - 30"},
      {"10", "Z", "", 633, "Section is invalid - Z"},
      {"20", "A", "alee", 633, "Section is invalid - A"},
      {"10", "a", "   ", 636, "Username is required"},
      {"", "", "", 636, "Username is required"},
      {"", "", " x ", 0, ""},
  };
  auto catalogue = Catalogue();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.course) + "/" + c.section + "/" + c.user);
    Student student;
    student.SetCourse(c.course);
    student.SetSection(c.section);
    student.SetUserName(c.user);
    // Declared inside the loop because a valid student must leave both empty, which a report from
    // an earlier case would spoil.
    Variant code, description;
    EXPECT_EQ(student.Validate(catalogue, code, description), c.code == 0);
    if (c.code == 0) {
      EXPECT_TRUE(code.IsEmpty());
      EXPECT_TRUE(description.IsEmpty());
    } else {
      EXPECT_EQ(code.type(), Variant::Type::Integer);
      EXPECT_EQ(code.ToInteger(), c.code);
      EXPECT_EQ(description.ToText(), c.description);
    }
  }
}

TEST(StudentTest, ValidateWithNullCatalogueChecksOnlyTheUserName) {
  Student student;
  student.SetCourse("30");
  student.SetSection("Z");
  Variant code, description;
  EXPECT_FALSE(student.Validate(Variant::Null(), code, description));
  // With a catalogue, course 30 would have been reported first as 631; reaching 636 shows that the
  // references were skipped.
  EXPECT_EQ(code.ToInteger(), 636);
  student.SetUserName("jdoe");
  EXPECT_TRUE(student.Validate(Variant::Null(), code, description));
}

TEST(StudentTest, CloneCopiesFieldsAndDigestIntoANewObject) {
  Student student;
  ASSERT_TRUE(LoadXml(student, kFull, Variant::Null()));
  // Replaces the digest from kFull with one whose password the test has at hand, so that the clone
  // can be checked with it.
  student.SetPassword("pw");
  auto clone = student.Clone();
  ASSERT_NE(clone.get(), &student);
  EXPECT_EQ(SavedXml(*clone, "student", Variant::Null()), SavedXml(student, "student", Variant::Null()));
  // Checked separately, since equal saved texts say nothing about hasPassword.
  EXPECT_TRUE(clone->hasPassword);
  EXPECT_TRUE(clone->CheckPassword("pw"));
  // A change to the clone must not reach the original, which would happen if the two shared their
  // fields.
  clone->SetLastName("Changed");
  EXPECT_EQ(student.LastName(), "Lee");
}

}  // namespace
}  // namespace quorl
