/*
 * Runs Students against real roster files in a temporary directory: loading, saving, adding,
 * replacing and deleting, and at the end several processes adding to one file. Small helpers build
 * roster XML as text. A typical test writes that text to path(), performs an operation, and checks
 * the file afterwards, as raw bytes, by its stored counter or through a second Students object.
 * The file's read-only attribute acts as the lock between adders, so tests of failing adds also
 * check that it is cleared again. The fixture installs a manual clock, which records waits for
 * that lock instead of sleeping through them.
 */
#include "quorl/roster/students.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/class_table.h"
#include "quorl/platform/clock.h"
#include "roster/roster_lock.h"
#include "support/callback_clock.h"
#include "support/error_assert.h"
#include "support/roster_ids.h"
#include "support/temp_dir.h"
#include "support/xml_texts.h"

namespace quorl {
namespace {

// AddStudent and ReplaceStudent raise this number for a duplicate user name, and AddStudent also
// for a duplicate ID. A duplicate met while loading a file raises errc::kDuplicateKey instead.
constexpr int32_t kDuplicate = kObjectError + 635;

// Course "0" (Word) with section "0" (Morning), course "1" (Excel) without sections.
std::shared_ptr<Courses> Catalogue() {
  auto courses = std::make_shared<Courses>();
  std::string word = courses->AddCourse("Word");
  courses->AddCourse("Excel");
  courses->Items()->Item(word)->AddSection(Variant("Morning"));
  return courses;
}

// A failed read becomes the text "<missing>", so a comparison with expected contents fails with a
// readable difference.
std::string Read(const std::string& path) { return platform::ReadFile(path).value_or("<missing>"); }

void Write(const std::string& path, const std::string& text) { platform::WriteFileAtomic(path, text); }

// counter_attr is pasted directly behind the tag name, so it has to bring its own leading space,
// as in " autoStudentID=\"7\"". An empty string gives a root without a counter.
std::string Roster(const std::string& counter_attr, const std::string& students) {
  return "<?xml version=\"1.0\"?><students" + counter_attr + ">" + students + "</students>";
}

// Nothing is escaped, so the arguments must already be valid XML text. The extra markup lands
// between the name and the user name; tests use it to add a classRef element.
std::string StudentXml(const std::string& id, const std::string& user, const std::string& extra = "") {
  return "<student><id>" + id + "</id><name><first>Pat</first><last>Doe</last></name>" + extra +
         "<username>" + user + "</username></student>";
}

// IDs of a collection, in order.
std::vector<std::string> Ids(const StudentCollection& c) {
  std::vector<std::string> ids;
  for (const auto& s : c) ids.push_back(s->StudentID());
  return ids;
}

// The counter a roster file carries.
std::string StoredCounter(const std::string& path) {
  // Reads the attribute with pugixml and not through Students, so the check does not depend on the
  // loading code under test. A root without the attribute yields an empty string, which differs
  // from the text for a file that does not parse.
  pugi::xml_document doc;
  if (!xml::ParseFile(doc, path)) return "<unreadable>";
  return doc.document_element().attribute("autoStudentID").value();
}

// Gives each test its own directory and clock, so no roster, lock attribute or recorded wait
// passes from one test to another.
class StudentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    SetClock(clock_);
  }
  void TearDown() override {
    // Done here and not in the tests, because a test may have put its own clock in place of the
    // fixture's, as the one using CallbackClock does.
    SetClock(nullptr);
    SetRandom(nullptr);
  }
  std::string path(const std::string& name = "roster.xml") const { return dir_.File(name); }

  TempDir dir_;
  // Kept as a member so that a test can read the recorded waits back through Sleeps().
  std::shared_ptr<ManualClock> clock_;
};

// ---------------------------------------------------------------------------
// Load, Save and the document.

TEST_F(StudentsTest, CreatableByProgIdAndEmptyAtStart) {
  auto students = CreateObjectAs<Students>("QuorlLorvix.Students");
  ASSERT_TRUE(students);
  EXPECT_EQ(students->Items()->Count(), 0);
  // After a null collection is set, Items() must still return one, so the next line checks the
  // pointer and not a count.
  students->SetItems(nullptr);
  EXPECT_TRUE(students->Items());
}

TEST_F(StudentsTest, SaveWritesCounterAndStudentsInRosterOrder) {
  // B2 stands before a1 on purpose: sorting by ID without regard to letter case would swap them,
  // so the expected text shows that file order is kept.
  Write(path(), Roster(" autoStudentID=\"7\"", StudentXml("B2", "bee") + StudentXml("a1", "ay")));
  Students students;
  ASSERT_TRUE(students.Load(path(), Variant::Null()));
  ASSERT_TRUE(students.Save(path("out.xml"), Variant::Null()));
  // Compares the whole text, including the declaration, the two-space indentation and the final
  // newline. The input had no indentation, so the layout comes from Save. Fields the input did not
  // carry, such as a course, leave no element behind.
  EXPECT_EQ(Read(path("out.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<students autoStudentID=\"7\">\n"
            "  <student>\n"
            "    <id>B2</id>\n"
            "    <name>\n"
            "      <first>Pat</first>\n"
            "      <last>Doe</last>\n"
            "    </name>\n"
            "    <username>bee</username>\n"
            "  </student>\n"
            "  <student>\n"
            "    <id>a1</id>\n"
            "    <name>\n"
            "      <first>Pat</first>\n"
            "      <last>Doe</last>\n"
            "    </name>\n"
            "    <username>ay</username>\n"
            "  </student>\n"
            "</students>\n");
}

// The document of the DOM route: a `students` root with the counter,
// filled by SaveToXMLNode, serialized.
std::string DomDocument(Students& students, const Variant& courses, const std::string& counter, bool indent) {
  pugi::xml_document doc;
  xml::StartDocument(doc);
  pugi::xml_node root = doc.append_child("students");
  root.append_attribute("autoStudentID") = counter.c_str();
  // A non-fatal check, because gtest's ASSERT macros need a function that returns void. An Error
  // raised for a bad course or section passes through to the caller, which the test below relies
  // on to read its number.
  EXPECT_TRUE(students.SaveToXMLNode(root, courses));
  return xml::Serialize(doc, indent);
}

// Students whose texts put the writer's escaping and empty-element rules to
// work: empty fields, markup and quote characters, control characters,
// non-ASCII text and NULs (a DOM text ends at the first).
std::vector<std::shared_ptr<Student>> AwkwardStudents() {
  using namespace std::string_literals;
  std::vector<std::shared_ptr<Student>> all;
  all.push_back(std::make_shared<Student>());  // every field empty
  // Arguments run ID, user name, last name, course, section. The ID holds the characters that
  // markup gives a meaning to, the user name starts with whitespace that must survive, and the
  // last name is written as UTF-8 bytes.
  auto s = NewStudent("a&b<c>d\"e'f", "\t\n\r lead", "Zo\xc3\xab \xe6\x97\xa5", "0", "0");
  s->SetMiddleInit(EveryStorableCharacter());
  s->SetEncryptedPassword("digest<&>");
  all.push_back(s);
  // XML does not allow the sequence ]]> to stand unescaped in character data, so this last name
  // tests the escaping of the closing bracket as well.
  s = NewStudent("ab cd", " lead", "]]>", "1");
  s->SetFirstName("\x7f");
  all.push_back(s);
  s = NewStudent("S4", "u4", "Doe", "", "0");  // a section without a course
  s->SetPassword("secret");
  all.push_back(s);
  return all;
}

TEST_F(StudentsTest, SaveWritesTheBytesTheDomOfSaveToXMLNodeSerializesTo) {
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty roster" : "awkward students");
    // The roster is loaded from a file only to set the counter to 12, the same value that
    // DomDocument is given below. The students are then added in memory.
    Write(path(), Roster(" autoStudentID=\"12\"", ""));
    Students students;
    ASSERT_TRUE(students.Load(path(), Variant::Null()));
    if (!empty) {
      // The set includes a section without a course. That can be saved here because no catalogue
      // is passed; with one, the same combination is an error, as the last bad student further
      // down shows.
      for (const auto& s : AwkwardStudents()) students.Items()->Add(s);
    }
    ASSERT_TRUE(students.Save(path("out.xml"), Variant::Null()));
    EXPECT_EQ(Read(path("out.xml")), DomDocument(students, Variant::Null(), "12", true));
  }

  // Against a catalogue: the same bytes when every reference holds, the same
  // error and nothing written when one does not.
  auto courses = Catalogue();
  // Never loaded from a file, so its counter is still 0, which is why DomDocument gets "0".
  Students checked;
  checked.Items()->Add(NewStudent("S1", "one", "Doe", "0", "0"));
  checked.Items()->Add(NewStudent("S2", "two", "Doe", "1"));
  ASSERT_TRUE(checked.Save(path("checked.xml"), courses));
  EXPECT_EQ(Read(path("checked.xml")), DomDocument(checked, courses, "0", true));
  // The three bad references are a course the catalogue lacks, a section that course "1" does not
  // have, and a section without any course.
  for (const auto& bad : {NewStudent("S3", "three", "Doe", "9"), NewStudent("S3", "three", "Doe", "1", "0"),
                          NewStudent("S3", "three", "Doe", "", "0")}) {
    Students roster;
    // A valid student goes in front of the bad one, so the failure comes after some output could
    // already have been produced. The file must still not exist afterwards.
    roster.Items()->Add(NewStudent("S1", "one", "Doe", "0", "0"));
    roster.Items()->Add(bad);
    // Zero stands for "nothing raised". Without the later check that dom_error is not 0, the two
    // numbers would also agree if both routes wrongly succeeded.
    int32_t dom_error = 0, text_error = 0;
    try {
      DomDocument(roster, courses, "0", true);
    } catch (const Error& e) {
      dom_error = e.Number();
    }
    try {
      roster.Save(path("bad.xml"), courses);
    } catch (const Error& e) {
      text_error = e.Number();
    }
    EXPECT_NE(dom_error, 0);
    EXPECT_EQ(text_error, dom_error);
    EXPECT_FALSE(platform::FileExists(path("bad.xml")));
  }
}

TEST_F(StudentsTest, LoadEmptiesTheRosterFirstButLoadFromXMLNodeAdds) {
  Write(path(), Roster("", StudentXml("S1", "one")));
  Students students;
  ASSERT_TRUE(students.Load(path(), Variant::Null()));
  ASSERT_TRUE(students.Load(path(), Variant::Null()));  // no duplicate: emptied first
  EXPECT_EQ(Ids(*students.Items()), std::vector<std::string>{"S1"});

  pugi::xml_document doc;
  xml::Parse(doc, Roster("", StudentXml("S2", "two")));
  // The roster still holds S1 from the file, and S2 joins it. The user name lookup has to follow
  // too, which is why "two" is looked up afterwards.
  ASSERT_TRUE(students.LoadFromXMLNode(doc.document_element(), Variant::Null()));
  EXPECT_EQ(Ids(*students.Items()), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_TRUE(students.MatchUserName("two"));

  // A missing file: false, and the roster was emptied before the fetch.
  EXPECT_FALSE(students.Load(path("missing.xml"), Variant::Null()));
  EXPECT_EQ(students.Items()->Count(), 0);
  // Emptying the roster must clear the user name lookup together with the collection; a name left
  // behind would still find a student that is gone.
  EXPECT_FALSE(students.MatchUserName("one"));
}

TEST_F(StudentsTest, LoadWithFilterOnALocalPathLoadsEveryStudent) {
  Write(path(), Roster("", StudentXml("S1", "one", "<classRef>C1</classRef>") +
                               StudentXml("S2", "two", "<classRef>C2</classRef>")));
  Students students;
  // The filter values fit at most the first student, whose classRef is C1 and whose ID is S1. S2
  // is loaded all the same, which shows that the filter has no effect on a local path.
  ASSERT_TRUE(students.LoadWithFilter(path(), Variant::Null(), "C1", "A", "S1"));
  EXPECT_EQ(Ids(*students.Items()), (std::vector<std::string>{"S1", "S2"}));
}

TEST_F(StudentsTest, LoadFailuresOfTheDocument) {
  struct Case {
    const char* name;
    std::string text;
    int32_t number;  // 0: Load returns false; -1: any quorl::Error
  };
  // Text that does not parse is reported by a false return, while a well-formed document with
  // unacceptable content raises an error. Callers of Load have to handle both.
  const Case cases[] = {
      {"not XML", "<students><student>", 0},
      {"same ID in another letter case", Roster("", StudentXml("SID1", "a") + StudentXml("sid1", "b")),
       errc::kDuplicateKey},
      {"same user name", Roster("", StudentXml("S1", "pat") + StudentXml("S2", "pat")), errc::kDuplicateKey},
      {"comment between students",
       Roster("", StudentXml("S1", "a") + "<!-- moved -->" + StudentXml("S2", "b")), -1},
      {"counter that is no number", Roster(" autoStudentID=\"x\"", ""), errc::kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(path(), c.text);
    Students students;
    if (c.number == 0) {
      EXPECT_FALSE(students.Load(path(), Variant::Null()));
    } else if (c.number == -1) {
      EXPECT_THROW(students.Load(path(), Variant::Null()), Error);
    } else {
      EXPECT_QUORL_ERROR(students.Load(path(), Variant::Null()), c.number, "", "");
    }
  }
}

TEST_F(StudentsTest, UserNamesDifferingOnlyInLetterCaseAreDistinct) {
  Write(path(), Roster("", StudentXml("S1", "JDoe")));
  Students students;
  ASSERT_TRUE(students.Load(path(), Variant::Null()));
  // IDs are compared without regard to letter case but user names exactly, so "jdoe" is accepted
  // beside "JDoe". The file has no counter, so numbering starts from 0 and the new student becomes
  // SID00001.
  EXPECT_TRUE(students.AddStudent(path(), NewStudent("", "jdoe"), Variant::Null()));
  ASSERT_TRUE(students.Load(path(), Variant::Null()));
  EXPECT_EQ(students.MatchUserName("jdoe")->StudentID(), "SID00001");
  EXPECT_EQ(students.MatchUserName("JDoe")->StudentID(), "S1");
}

// ---------------------------------------------------------------------------
// AddStudent.

TEST_F(StudentsTest, AddStudentRaisesValidationErrorsAndWritesNothing) {
  auto courses = Catalogue();
  struct Case {
    std::shared_ptr<Student> student;
    int32_t number;
    const char* description;
  };
  // Against the catalogue, course "9" does not exist and course "0" has only section "0". A user
  // name made of blanks counts as missing.
  const Case cases[] = {
      {NewStudent("", "pat", "Doe", "9"), kObjectError + 631, "Course is invalid - 9"},
      {NewStudent("", "pat", "Doe", "0", "5"), kObjectError + 633, "Section is invalid - 5"},
      {NewStudent("", "   "), kObjectError + 636, "Username is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Students students;
    EXPECT_QUORL_ERROR(students.AddStudent(path(), c.student, courses), c.number, "students:AddStudent",
                       c.description);
    // A valid add creates a missing roster, so the absence of the file shows that validation comes
    // before anything is written.
    EXPECT_FALSE(platform::FileExists(path()));
    EXPECT_EQ(c.student->StudentID(), "");
  }
}

TEST_F(StudentsTest, AddStudentToAMissingRosterCreatesItAndNumbersTheStudent) {
  Students students;
  auto pat = NewStudent("", "pat", "Doe", "0", "0");
  ASSERT_TRUE(students.AddStudent(path(), pat, Catalogue()));
  EXPECT_EQ(pat->StudentID(), "SID00001");
  EXPECT_EQ(students.Items()->Item(1), pat);  // the object itself, not a copy
  EXPECT_FALSE(platform::IsReadOnly(path()));
  EXPECT_EQ(StoredCounter(path()), "1");

  // A second object reads the file against a catalogue of its own, so the course must have been
  // stored and must still resolve there.
  Students again;
  ASSERT_TRUE(again.Load(path(), Catalogue()));
  EXPECT_EQ(again.MatchUserName("pat")->Course(), "0");
}

TEST_F(StudentsTest, GeneratedIdsFollowTheStoredCounter) {
  struct Case {
    const char* counter_attr;  // as it stands in the file
    const char* id;
    const char* stored;
  };
  // The stored number is the last one used. With 9 in the file the next is 10, which is padded to
  // five digits as SID00010 and written back as 10. Without the attribute a new Students counts
  // from 0.
  const Case cases[] = {
      {"", "SID00001", "1"},
      {" autoStudentID=\"9\"", "SID00010", "10"},
      {" autoStudentID=\"99\"", "SID00100", "100"},
      {" autoStudentID=\"999\"", "SID01000", "1000"},
      {" autoStudentID=\"9999\"", "SID10000", "10000"},
      {" autoStudentID=\"32766\"", "SID32767", "32767"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Write(path(), Roster(c.counter_attr, ""));
    Students students;
    auto s = NewStudent("", "pat");
    ASSERT_TRUE(students.AddStudent(path(), s, Variant::Null()));
    EXPECT_EQ(s->StudentID(), c.id);
    EXPECT_EQ(StoredCounter(path()), c.stored);
  }
}

// The counter moves past IDs that were typed by hand (in any letter case),
// so a generated ID is never a duplicate; it stays a 16-bit number.
TEST_F(StudentsTest, AGeneratedIdSkipsIdsTheRosterHolds) {
  struct Case {
    const char* name;
    const char* counter;
    std::string held;
    const char* id;
    const char* stored;  // the counter written back
  };
  // The search goes up from the counter and stops at the first free number. With counter 2 and IDs
  // 3 and 4 held, it passes both and gives 5. With only 4 held, 3 is free, so the counter becomes
  // 3 and not 4.
  const Case cases[] = {
      {"one held", "2", StudentXml("sid00003", "ann"), "SID00004", "4"},
      {"a run held", "2", StudentXml("SID00003", "ann") + StudentXml("Sid00004", "bob"), "SID00005", "5"},
      {"the next one free", "2", StudentXml("SID00004", "ann"), "SID00003", "3"},
      {"held just before the end", "32765", StudentXml("SID32766", "ann"), "SID32767", "32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(path(), Roster(std::string(" autoStudentID=\"") + c.counter + "\"", c.held));
    Students students;
    auto s = NewStudent("", "kim");
    ASSERT_TRUE(students.AddStudent(path(), s, Variant::Null()));
    EXPECT_EQ(s->StudentID(), c.id);
    EXPECT_EQ(StoredCounter(path()), c.stored);
  }
}

TEST_F(StudentsTest, NoGeneratedIdLeftIsAnOverflowThatSaysSoAndReleasesTheLock) {
  // Both ways of running out: the counter already stands at 32767, the largest signed 16-bit
  // number, or the one number left after 32766 is held by a student.
  const std::string cases[] = {
      Roster(" autoStudentID=\"32767\"", ""),
      Roster(" autoStudentID=\"32766\"", StudentXml("SID32767", "ann")),
  };
  for (const std::string& full : cases) {
    SCOPED_TRACE(full);
    Write(path(), full);
    Students students;
    auto s = NewStudent("", "pat");
    EXPECT_QUORL_ERROR(students.AddStudent(path(), s, Variant::Null()), errc::kOverflow,
                       "students:AddStudent",
                       "Overflow: the roster has no generated student IDs left (SID32767 is the last)");
    EXPECT_EQ(s->StudentID(), "");
    EXPECT_FALSE(platform::IsReadOnly(path()));
    EXPECT_EQ(Read(path()), full);
  }
}

TEST_F(StudentsTest, CounterWithoutAttributeKeepsItsValue) {
  // A file without autoStudentID leaves the counter where an earlier load put it.
  Write(path("a.xml"), Roster(" autoStudentID=\"5\"", ""));
  Write(path("b.xml"), Roster("", StudentXml("S1", "one")));
  // One object must do both loads. Loading b.xml replaces the students but leaves the counter of 5
  // from a.xml, and Save then writes that 5.
  Students students;
  ASSERT_TRUE(students.Load(path("a.xml"), Variant::Null()));
  ASSERT_TRUE(students.Load(path("b.xml"), Variant::Null()));
  ASSERT_TRUE(students.Save(path("c.xml"), Variant::Null()));
  EXPECT_EQ(StoredCounter(path("c.xml")), "5");
}

TEST_F(StudentsTest, DuplicatesRaise635AndWriteTheRosterBackUnlocked) {
  struct Case {
    const char* name;
    std::string roster;
    std::shared_ptr<Student> student;
    const char* description;
    const char* stored_counter;
    const char* id_after;
  };
  // The counter stays 4 in both cases. A refused user name uses up no number and leaves the
  // student without an ID, and a student who brings an ID needs no number and keeps the one given.
  const Case cases[] = {
      {"user name", Roster(" autoStudentID=\"4\"", StudentXml("S1", "pat")), NewStudent("", "pat"),
       "Duplicate Username - pat", "4", ""},
      {"given ID in another letter case", Roster(" autoStudentID=\"4\"", StudentXml("S1", "pat")),
       NewStudent("s1", "kim"), "Duplicate User ID - s1", "4", "s1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(path(), c.roster);
    Students students;
    EXPECT_QUORL_ERROR(students.AddStudent(path(), c.student, Variant::Null()), kDuplicate,
                       "students:AddStudent", c.description);
    EXPECT_EQ(c.student->StudentID(), c.id_after);
    EXPECT_FALSE(platform::IsReadOnly(path()));
    EXPECT_EQ(StoredCounter(path()), c.stored_counter);
    // Reads the file with a fresh object, because only the stored roster shows that the refused
    // student was not written.
    Students stored;
    ASSERT_TRUE(stored.Load(path(), Variant::Null()));
    EXPECT_EQ(stored.Items()->Count(), 1);
  }
}

TEST_F(StudentsTest, EveryFailureAfterTheLockLeavesTheRosterWritable) {
  struct Case {
    const char* name;
    std::string roster;
    bool raises;
    // Defaults to no section, so only the case that needs one has to name it.
    const char* section = "";  // of the student added (who has no course)
  };
  const Case cases[] = {
      {"roster that is no XML", "<students>", false},
      {"duplicate in the stored roster", Roster("", StudentXml("S1", "a") + StudentXml("S1", "b")), true},
      {"comment in the stored roster", Roster("", "<!-- x -->"), true},
      // Reading it against the catalogue fails on the unknown course.
      {"stored student of an unknown course", Roster("", StudentXml("S1", "a", "<classRef>77</classRef>")),
       true},
      // Validation accepts a section without a course; writing it against
      // the catalogue fails on the course lookup, after the ID was generated.
      {"section without course fails the write", Roster(" autoStudentID=\"4\"", StudentXml("S1", "a")), true,
       "0"},
  };
  auto courses = Catalogue();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(path(), c.roster);
    Students students;
    auto student = NewStudent("", "new", "Doe", "", c.section);
    if (c.raises) {
      EXPECT_THROW(students.AddStudent(path(), student, courses), Error);
    } else {
      EXPECT_FALSE(students.AddStudent(path(), student, courses));
    }
    EXPECT_FALSE(platform::IsReadOnly(path()));
    // The bytes must match even in the last case, where an ID had been generated before the write
    // failed. The counter on disk is therefore still 4.
    EXPECT_EQ(Read(path()), c.roster);
  }
}

TEST_F(StudentsTest, LockedRosterFailsAfterThreeRandomWaitsWithoutSleeping) {
  const std::string roster = Roster(" autoStudentID=\"1\"", StudentXml("SID00001", "pat"));
  Write(path(), roster);
  platform::SetReadOnly(path(), true);  // another adder holds it
  Students students;
  auto kim = NewStudent("", "kim");
  EXPECT_FALSE(students.AddStudent(path(), kim, Variant::Null()));

  std::vector<double> waits = clock_->Sleeps();
  // The add gives up after three waits and returns false; a locked roster is not raised as an
  // error.
  ASSERT_EQ(waits.size(), 3u);
  for (double w : waits) {
    // The waits are random, so only their range can be checked: 0.25 is allowed, 3.0 is not.
    EXPECT_GE(w, 0.25);
    EXPECT_LT(w, 3.0);
  }
  // The other adder's lock is left alone and the roster untouched.
  EXPECT_TRUE(platform::IsReadOnly(path()));
  EXPECT_EQ(kim->StudentID(), "");
  platform::SetReadOnly(path(), false);
  EXPECT_EQ(Read(path()), roster);
}

TEST_F(StudentsTest, AddStudentProceedsWhenTheLockIsReleasedWhileWaiting) {
  Write(path(), Roster("", ""));
  platform::SetReadOnly(path(), true);
  // The lock is released during the second wait. The first two attempts find the file read-only,
  // the third succeeds, and so exactly two waits are recorded.
  auto clock = std::make_shared<CallbackClock>([&](int n) {
    if (n == 2) platform::SetReadOnly(path(), false);
  });
  SetClock(clock);
  Students students;
  ASSERT_TRUE(students.AddStudent(path(), NewStudent("", "pat"), Variant::Null()));
  EXPECT_EQ(clock->Sleeps().size(), 2u);
  EXPECT_FALSE(platform::IsReadOnly(path()));
}

TEST_F(StudentsTest, LockGuardReleasesOnlyWhatItTook) {
  Write(path(), Roster("", ""));
  {
    roster::RosterFileLock lock(path());
    // Fatal if it fails, since the second guard can only time out while this one really holds the
    // file.
    ASSERT_EQ(lock.TryTake([] {}), roster::RosterFileLock::Outcome::kTaken);
    EXPECT_TRUE(platform::IsReadOnly(path()));
    // Another guard queues behind it for the whole wait.
    roster::RosterFileLock other(path());
    EXPECT_EQ(other.TryTake([] {}), roster::RosterFileLock::Outcome::kTimedOut);
  }  // `other` leaves the attribute alone, `lock` clears it
  EXPECT_FALSE(platform::IsReadOnly(path()));

  // Read-only with nobody of this library inside: someone else's lock.
  platform::SetReadOnly(path(), true);
  {
    roster::RosterFileLock lock(path());
    // kBusy is kept apart from kTimedOut: here no guard holds the file and only the attribute is
    // set, whereas above another guard had taken it. The guard never held this lock, so its
    // destructor must leave the attribute set.
    EXPECT_EQ(lock.TryTake([] {}), roster::RosterFileLock::Outcome::kBusy);
    EXPECT_FALSE(lock.held());
  }
  EXPECT_TRUE(platform::IsReadOnly(path()));
  platform::SetReadOnly(path(), false);

  roster::RosterFileLock missing(path("none.xml"));
  EXPECT_EQ(missing.TryTake([] {}), roster::RosterFileLock::Outcome::kNoFile);
}

// ---------------------------------------------------------------------------
// ReplaceStudent and DeleteStudent on local files.

TEST_F(StudentsTest, ReplaceStudentPutsTheStudentInPlaceOrAppendsIt) {
  Write(path(), Roster(" autoStudentID=\"2\"", StudentXml("S1", "one") + StudentXml("S2", "two")));
  Students students;
  auto renamed = NewStudent("s1", "uno", "Lee");
  ASSERT_TRUE(students.ReplaceStudent(path(), renamed, Variant::Null()));
  // In memory, the old user name names nobody any more.
  EXPECT_EQ(students.MatchUserName("uno"), renamed);
  EXPECT_FALSE(students.MatchUserName("one"));
  auto newcomer = NewStudent("S9", "nine");
  ASSERT_TRUE(students.ReplaceStudent(path(), newcomer, Variant::Null()));

  Students stored;
  ASSERT_TRUE(stored.Load(path(), Variant::Null()));
  // The replaced student moves to the end: S1, S2 becomes S2, s1, and S9 is then appended. The
  // stored ID takes the letter case of the new object, although "s1" was matched to "S1".
  EXPECT_EQ(Ids(*stored.Items()), (std::vector<std::string>{"S2", "s1", "S9"}));
  EXPECT_EQ(stored.MatchUserName("uno")->LastName(), "Lee");
  EXPECT_FALSE(stored.MatchUserName("one"));
  EXPECT_EQ(StoredCounter(path()), "2");
}

TEST_F(StudentsTest, ReplaceStudentRefusesAUserNameOfAnotherStudent) {
  const std::string roster = Roster("", StudentXml("S1", "one") + StudentXml("S2", "two"));
  Write(path(), roster);
  Students students;
  EXPECT_QUORL_ERROR(students.ReplaceStudent(path(), NewStudent("S1", "two"), Variant::Null()), kDuplicate,
                     "students:ReplaceStudent", "Duplicate Username - two");
  // S3 is not in the roster and would be appended, so the user name check has to cover new
  // students as well as replaced ones.
  EXPECT_QUORL_ERROR(students.ReplaceStudent(path(), NewStudent("S3", "one"), Variant::Null()), kDuplicate,
                     "students:ReplaceStudent", "Duplicate Username - one");
  EXPECT_EQ(Read(path()), roster);
  // Keeping one's own user name is no conflict.
  EXPECT_TRUE(students.ReplaceStudent(path(), NewStudent("S2", "two", "Kim"), Variant::Null()));
  // Unlike AddStudent, replacing does not create a missing roster but returns false.
  EXPECT_FALSE(students.ReplaceStudent(path("missing.xml"), NewStudent("S2", "two"), Variant::Null()));
}

TEST_F(StudentsTest, DeleteStudentOnALocalRoster) {
  Write(path(), Roster(" autoStudentID=\"3\"", StudentXml("S1", "one") + StudentXml("S2", "two")));
  Students students;
  ASSERT_TRUE(students.DeleteStudent(path(), NewStudent("s1", "one"), Variant::Null()));
  // A student that is not there: nothing to remove, the roster is saved as it was.
  ASSERT_TRUE(students.DeleteStudent(path(), NewStudent("S7", "seven"), Variant::Null()));
  Students stored;
  ASSERT_TRUE(stored.Load(path(), Variant::Null()));
  EXPECT_EQ(Ids(*stored.Items()), std::vector<std::string>{"S2"});
  // Deleting leaves the counter alone, so numbers already used are not handed out again to later
  // students.
  EXPECT_EQ(StoredCounter(path()), "3");
  EXPECT_FALSE(students.DeleteStudent(path("missing.xml"), NewStudent("S2", "two"), Variant::Null()));
}

// ---------------------------------------------------------------------------
// Several processes adding to one local roster at once.

// The user name of the k-th student of an adding process.
std::string AdderName(int process, int k) {
  // Two 32-bit numbers need at most 11 characters each, which with "p", "_" and the closing NUL
  // makes 25, so 32 is enough.
  char text[32];
  std::snprintf(text, sizeof text, "p%d_%d", process, k);
  return text;
}

// Waits yield the processor instead of sleeping, so the adders retry at once.
class YieldingClock : public ManualClock {
 public:
  // Ignores the requested time and does not call the base class, so these waits are not recorded.
  void Sleep(double) override { sched_yield(); }
};

// Runs in a child: adds `count` students, retrying an add that found the
// roster locked three times. Returns the exit status.
int AddFromChild(const std::string& path, int process, int count, int start_fd) {
  // No exception may leave the child, or it would unwind into the copy of the test runner that
  // fork made. Each failure has its own exit status: 2 for an exception, 3 for a failed read of
  // the pipe, 4 for too many retries.
  try {
    SetClock(std::make_shared<YieldingClock>());
    char go;
    // Blocks until the parent closes the last write end. The read then returns 0 for end of file,
    // which counts as the start signal; only a negative result is a failure.
    if (::read(start_fd, &go, 1) < 0) return 3;
    for (int k = 0; k < count; ++k) {
      auto s = NewStudent("", AdderName(process, k));
      int tries = 0;
      while (true) {
        // A new object for each try, so nothing from a failed attempt is carried along. The
        // student can be reused because an add that finds the roster locked leaves its ID empty.
        Students roster;
        if (roster.AddStudent(path, s, Variant::Null())) break;
        // The limit turns a lock that is never released into exit status 4 instead of a test that
        // hangs.
        if (++tries > 100000) return 4;
        sched_yield();
      }
    }
    return 0;
  } catch (...) {
    return 2;
  }
}

TEST_F(StudentsTest, ProcessesAddingAtOnceKeepEveryStudentExactlyOnce) {
  // The roster file does not exist yet, so the children also compete to create it, not just to
  // lock it.
  constexpr int kProcesses = 4;
  constexpr int kEach = 15;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child has to close its own copy of the write end first, or its read would never see end
    // of file. _exit skips destructors and exit handlers, so the child does not tear down its copy
    // of the fixture and the test runner.
    if (pid == 0) {
      ::close(start[1]);
      ::_exit(AddFromChild(path(), p, kEach, start[0]));
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);  // every child's read returns: they start together
  // Every child must have ended before the file is read, or the counts below could be taken too
  // early.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }

  Students stored;
  ASSERT_TRUE(stored.Load(path(), Variant::Null()));
  EXPECT_EQ(stored.Items()->Count(), kProcesses * kEach);
  std::set<std::string> ids, users;
  for (const auto& s : *stored.Items()) {
    ids.insert(s->StudentID());
    users.insert(s->UserName());
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kProcesses * kEach));
  for (int p = 0; p < kProcesses; ++p)
    for (int k = 0; k < kEach; ++k) EXPECT_EQ(users.count(AdderName(p, k)), 1u);
  // The padding to five digits makes the set's text order equal to numeric order. Sixty different
  // IDs from SID00001 to SID00060 mean that each number was used exactly once, so no add was lost
  // and none left a gap.
  EXPECT_EQ(*ids.begin(), "SID00001");
  EXPECT_EQ(*ids.rbegin(), "SID00060");
  EXPECT_EQ(StoredCounter(path()), "60");
  EXPECT_FALSE(platform::IsReadOnly(path()));
}

}  // namespace
}  // namespace quorl
