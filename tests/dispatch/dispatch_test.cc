/*
 * Exercises late-bound access to library objects: a Dispatch wraps an object, looks a member up by
 * name in that class's table, and gets, puts or invokes it with Variant arguments. Two tests run
 * over the whole class table, checking the tables themselves and then calling their members on
 * live objects; the others pin error numbers, argument conversion, by-reference results and
 * default members on chosen classes. Most checks act through the Dispatch and then look at the C++
 * object behind it, or the other way round, so they also show that both sides share one object.
 * The walk needs its fixture because the current directory, settings and clock are process-wide.
 */
#include "quorl/dispatch/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dispatch/dispatch_table.h"
#include "quorl/quorl.h"
#include "support/error_assert.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

const char* const kNotSupported = "Object doesn't support this property or method";
const char* const kWrongArguments = "Wrong number of arguments or invalid property assignment";

// Starts from the class table rather than a list of its own, so a class added there without a
// dispatch table fails here under its own name.
TEST(DispatchTest, EveryClassOfTheClassTableHasATableOfAllItsMembers) {
  for (const ClassInfo& c : ClassTable()) {
    SCOPED_TRACE(c.name);
    const detail::DispatchTable* table = detail::TableNamed(c.name);
    ASSERT_NE(table, nullptr) << "no late-bound table for " << c.name;
    EXPECT_FALSE(table->infos.empty());
    // The message after << is evaluated when the check has failed, so front() is not called on an
    // empty left_out.
    EXPECT_TRUE(table->left_out.empty()) << "members without a Variant form: " << table->left_out.front();
    Dispatch d(CreateObject(c.prog_id));
    // Compares addresses, not contents: a Dispatch and MembersOf must hand out the same table.
    EXPECT_EQ(&d.Members(), MembersOf(c.name));
    std::set<std::string> names;
    for (const MemberInfo& m : d.Members()) {
      // Lookup ignores letter case, so two names that differ in case alone would hide one another;
      // folding before the insert makes such a pair count as a duplicate.
      EXPECT_TRUE(names.insert(FoldCase(m.name)).second) << m.name << " listed twice";
      // Find must return the address of this very entry, which also shows that no earlier member
      // answers to the name.
      EXPECT_EQ(d.Find(m.name), &m);
      EXPECT_EQ(m.by_ref.size(), m.params.size());
      EXPECT_LE(m.required, m.params.size());
    }
  }
  EXPECT_EQ(MembersOf("NoSuchClass"), nullptr);
}

// Calls every member of an object's table (and of the collections its
// properties hand out) with empty arguments: each call reaches its member,
// whatever the member then makes of the arguments.
class DispatchWalkTest : public ::testing::Test {
 protected:
  // Moves into a temporary directory first, so that files which members write under relative paths
  // land there, and points the registry and outbox settings at it too. The manual clock keeps
  // time-dependent members off the real time.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    settings::Set("registry.dir", dir_.File("registry"));
    settings::Set("outbox.dir", dir_.File("outbox"));
    SetClock(std::make_shared<ManualClock>());
  }
  // Leaves the temporary directory while dir_ still exists: gtest destroys the fixture's fields
  // after TearDown, and the process should not be standing in a directory that is being removed.
  void TearDown() override {
    SetClock(nullptr);
    settings::Reload();
    std::filesystem::current_path(previous_);
  }

  // Goes through one object's table and, from depth 0, into the objects its properties return. The
  // depth limit ends the recursion after one level, so objects that refer back to their parent
  // cannot make it endless.
  void Walk(const ObjectPtr& object, int depth) {
    Dispatch d(object);
    for (const MemberInfo& m : d.Members()) {
      SCOPED_TRACE(std::string(object->ClassName()) + "." + m.name);
      ++calls_;
      try {
        if (m.kind == MemberKind::Property) {
          Variant value = d.GetProperty(m.name);
          // Puts back the value just read, so the setter gets a value of the kind its own getter
          // produces.
          if (m.writable) d.PutProperty(m.name, value);
          // Nothing is ruled out before AsObject() is dereferenced, and objects whose class has no
          // table are passed over.
          if (depth == 0 && value.IsObject() && !value.IsNothing() && detail::TableFor(*value.AsObject()))
            Walk(value.AsObject(), depth + 1);
        } else {
          // Passes exactly the required number of empty Variants. The count is therefore right,
          // and a wrong-arguments error below would mean that the table and the call disagree.
          std::vector<Variant> args(m.required);
          d.Invoke(m.name, args);
        }
      } catch (const Error& e) {
        // Other error numbers are accepted, since a member may well refuse empty arguments; these
        // two would mean that the call did not get through to it.
        EXPECT_NE(e.Number(), errc::kMemberNotFound) << e.Description();
        EXPECT_NE(e.Number(), errc::kWrongArguments) << e.Description();
      }
    }
  }

  TempDir dir_;
  std::filesystem::path previous_;
  MessageRecorder messages_;
  // Members tried over the whole walk, nested objects included; counted before the call, so those
  // that raise count too.
  int calls_ = 0;
};

TEST_F(DispatchWalkTest, EveryMemberOfEveryClassIsReachedByName) {
  for (const ClassInfo& c : ClassTable()) Walk(CreateObject(c.prog_id), 0);
  // Without a lower bound the test would also pass if the tables were empty and nothing had been
  // called.
  EXPECT_GT(calls_, 400);
}

// Get, put and invoke share one message made of class name, dot and the name asked for. With an
// empty name this leaves "Exam." and nothing after the dot. Find answers null for the same miss
// instead of raising.
TEST(DispatchTest, UnknownMemberRaises438NamingIt) {
  Dispatch d(std::make_shared<Exam>());
  EXPECT_QUORL_ERROR(d.GetProperty("Nope"), 438, "Quorl", std::string(kNotSupported) + ": Exam.Nope");
  EXPECT_QUORL_ERROR(d.PutProperty("Nope", 1), 438, "Quorl", std::string(kNotSupported) + ": Exam.Nope");
  EXPECT_QUORL_ERROR(d.Invoke("Nope"), 438, "Quorl", std::string(kNotSupported) + ": Exam.Nope");
  // An exam is no collection: it has no default member.
  EXPECT_QUORL_ERROR(d.GetProperty(""), 438, "Quorl", std::string(kNotSupported) + ": Exam.");
  EXPECT_EQ(d.Find("nope"), nullptr);
  // A null object is refused when the Dispatch is built, before a member is asked for.
  EXPECT_QUORL_ERROR(Dispatch(nullptr), errc::kObjectNotSet, "Quorl", "");
}

// In these cases the member exists but is used in the wrong way, which gives 450 where an unknown
// name gives 438. The calls are stored as lambdas so that they run inside the error check and not
// while the array is built.
TEST(DispatchTest, WrongArgumentsOrAssignmentRaise450) {
  auto course = std::make_shared<Course>();
  Dispatch exam(std::make_shared<Exam>());
  Dispatch c(course);
  struct Case {
    std::function<void()> call;
    std::string member;
  } cases[] = {
      {[&] { exam.Invoke("Load", {"x.xml"}); }, "Exam.Load"},  // one of two
      {[&] {
         exam.Invoke("CheckPassword", {"a", "b"});
       },
       "Exam.CheckPassword"},  // one too many
      {[&] {
         exam.Invoke("Save", {"a", false, 1});
       },
       "Exam.Save"},                                                              // past the optional one
      {[&] { exam.GetProperty("Title", {1}); }, "Exam.Title"},                    // a property takes none
      {[&] { exam.PutProperty("Load", 1); }, "Exam.Load"},                        // a method
      {[&] { c.PutProperty("TextBook", Variant(nullptr)); }, "Course.TextBook"},  // read-only
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.member);
    EXPECT_QUORL_ERROR(k.call(), 450, "Quorl", std::string(kWrongArguments) + ": " + k.member);
  }
}

TEST(DispatchTest, PropertiesPutAndGetIgnoringLetterCase) {
  auto exam = std::make_shared<Exam>();
  Dispatch d(exam);
  d.PutProperty("title", "Final");
  EXPECT_EQ(exam->Title, "Final");
  EXPECT_EQ(d.GetProperty("TITLE").ToText(), "Final");
  // Conversion follows the type of the C++ field, not that of the value passed: the text "12" is
  // stored as 12 and reads back as an Integer.
  d.PutProperty("TimeExpired", "12");  // text converts to the field's 16-bit integer
  EXPECT_EQ(exam->TimeExpired, 12);
  EXPECT_EQ(d.GetProperty("TimeExpired").type(), Variant::Type::Integer);
  // A nonzero number becomes true in a Boolean field.
  d.PutProperty("Started", -1);
  EXPECT_TRUE(exam->Started);
  d.PutProperty("Source", static_cast<int32_t>(ExamSources::Practice));
  EXPECT_EQ(exam->Source, 2);
  // The two failures differ: "many" is no number at all, while 40000 is one but exceeds 32767, the
  // top of a 16-bit integer.
  EXPECT_QUORL_ERROR(d.PutProperty("CurrentQuestion", "many"), errc::kTypeMismatch, "", "");
  EXPECT_QUORL_ERROR(d.PutProperty("CurrentQuestion", 40000), errc::kOverflow, "", "");

  // Object properties hand out the object itself and take another.
  EXPECT_EQ(d.GetProperty("Prefs").AsObject(), exam->Prefs());
  auto prefs = std::make_shared<Preferences>();
  d.PutProperty("prefs", prefs);
  EXPECT_EQ(exam->Prefs(), prefs);
  EXPECT_QUORL_ERROR(d.PutProperty("Prefs", std::make_shared<Question>()), errc::kTypeMismatch, "", "");
  // Writes through a second Dispatch on the Preferences object; the exam sees 45 because it holds
  // that same object, not a copy.
  Dispatch(prefs).PutProperty("TimeLimit", 45);
  EXPECT_EQ(exam->Prefs()->TimeLimit, 45);

  // Properties the class implements with procedures, and dates.
  auto student = std::make_shared<Student>();
  Dispatch(student).PutProperty("LastName", "Ames");
  EXPECT_EQ(student->LastName(), "Ames");
  auto task = std::make_shared<Task>();
  Dispatch(task).PutProperty("CompletionDate", Date::FromParts(2026, 3, 4));
  EXPECT_EQ(task->CompletionDate, Date::FromParts(2026, 3, 4));
  // Text is converted to a date with the month first, so this is 5 March and not 3 May.
  Dispatch(task).PutProperty("CompletionDate", "3/5/2026");
  EXPECT_EQ(task->CompletionDate, Date::FromParts(2026, 3, 5));
  EXPECT_EQ(Dispatch(std::make_shared<Registry>()).GetProperty("hkey_local_machine").ToLong(),
            Registry().HKEY_LOCAL_MACHINE());
}

// Names go in as Cole, Ames, Bell, so finding Ames at position 1 proves that the sort took place.
// The other calls compare late-bound results with those of the C++ function EncryptPassword.
TEST(DispatchTest, MethodsTakeTheirDefaultsAndConvertTheirArguments) {
  auto students = std::make_shared<Students>();
  for (const char* name : {"Cole", "Ames", "Bell"}) {
    auto s = std::make_shared<Student>();
    s->SetStudentID(name);
    s->SetLastName(name);
    students->Items()->Add(s, name);
  }
  Variant sorted = Dispatch(students).Invoke("Sort", {"LastName"});  // two fields left at ""
  auto list = sorted.As<StudentCollection>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Item(1)->LastName(), "Ames");
  EXPECT_EQ(Dispatch(std::make_shared<Encryption>()).Invoke("encrypt", {"secret"}).ToText(),
            EncryptPassword("secret"));
  EXPECT_TRUE(Dispatch(std::make_shared<Security>())
                  .Invoke("ValidateLoginKey", {"k", EncryptPassword("k")})
                  .ToBool());
}

TEST(DispatchTest, ByReferenceArgumentsChangeTheCallersValues) {
  auto student = std::make_shared<Student>();  // no user name: fails validation
  // The second and third arguments start out empty and serve as outputs. The vector must be a
  // named variable, since the changed values are read from it after the call.
  std::vector<Variant> args{Variant::Null(), Variant(), Variant()};
  EXPECT_FALSE(Dispatch(student).Invoke("Validate", args).ToBool());
  EXPECT_EQ(args[1].type(), Variant::Type::Integer);
  EXPECT_EQ(args[1].ToLong(), 636);
  EXPECT_EQ(args[2].ToText(), "Username is required");

  // A by-value argument stays as it was.
  std::vector<Variant> byValue{"secret"};
  Dispatch(std::make_shared<Encryption>()).Invoke("Encrypt", byValue);
  EXPECT_EQ(byValue[0].ToText(), "secret");

  // The validation string is set through the caller's variable.
  std::vector<Variant> text{"LoginKey=1&LoginValue=2"};
  Dispatch(std::make_shared<Security>()).Invoke("SetValidationString", text);
  EXPECT_EQ(CurrentValidationString(), "LoginKey=1&LoginValue=2");
  // The validation string lives outside the Security object and outlasts it, so it is reset for
  // the tests that run later in this process.
  SetCurrentValidationString("");

  // A list is handed over as a collection and comes back sorted.
  auto roster = std::make_shared<Students>();
  auto values = std::make_shared<StudentCollection>();
  for (const char* name : {"b", "a"}) {
    auto s = std::make_shared<Student>();
    s->SetLastName(name);
    values->Add(s);
  }
  // By-reference here replaces the Variant in sortArgs[0] with a new, sorted collection. The one
  // the caller built keeps its order b, a, which is why both are checked.
  std::vector<Variant> sortArgs{values, "LastName", "", ""};
  Dispatch(roster).Invoke("Selectionsort", sortArgs);
  auto back = sortArgs[0].As<StudentCollection>();
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, values);
  EXPECT_EQ(back->Item(1)->LastName(), "a");
  EXPECT_EQ(values->Item(1)->LastName(), "b");
}

// An empty member name selects Item. The type of the index then decides the lookup: a number is a
// position counted from 1, a text is a key. So 2 and 2.0 both find Q2, whereas "2" is looked up as
// a key and fails.
TEST(DispatchTest, CollectionsHaveItemAsTheirDefaultMember) {
  auto exam = std::make_shared<Exam>();
  for (const char* id : {"Q1", "Q2"}) {
    auto q = std::make_shared<Question>();
    q->ID = id;
    exam->Questions()->Add(q, id);
  }
  Dispatch questions(Dispatch(exam).GetProperty("Questions").AsObject());
  EXPECT_EQ(questions.GetProperty("Count").ToLong(), 2);
  EXPECT_EQ(questions.GetProperty("", {2}).As<Question>()->ID, "Q2");     // a position
  EXPECT_EQ(questions.GetProperty("", {"q1"}).As<Question>()->ID, "Q1");  // a key, letter case ignored
  EXPECT_EQ(questions.Invoke("ITEM", {2.0}).As<Question>()->ID, "Q2");
  EXPECT_QUORL_ERROR(questions.Invoke("Item", {"2"}), errc::kInvalidArgument, "", "");  // a text is a key
  ASSERT_NE(questions.Find(""), nullptr);
  EXPECT_EQ(questions.Find("")->name, "Item");
  auto q3 = std::make_shared<Question>();
  questions.Invoke("Add", {q3, "Q3"});
  EXPECT_EQ(exam->Questions()->Item("Q3"), q3);
  questions.Invoke("Remove", {1});
  // Three questions were present after the Add; removing position 1 takes out Q1 and leaves Q2 and
  // Q3.
  EXPECT_EQ(exam->Questions()->Count(), 2);
  EXPECT_TRUE(questions.Invoke("Exists", {"q3"}).ToBool());
  // A missing key and a position out of range raise different errors, the same split that the C++
  // collection makes.
  EXPECT_QUORL_ERROR(questions.GetProperty("", {"Q9"}), errc::kInvalidArgument, "", "");
  EXPECT_QUORL_ERROR(questions.GetProperty("", {7}), errc::kSubscriptOutOfRange, "", "");
  EXPECT_QUORL_ERROR(questions.Invoke("Add", {std::make_shared<Task>()}), errc::kTypeMismatch, "", "");

  auto question = std::make_shared<Question>();
  // This collection holds texts instead of objects: its default member returns the text stored
  // under a key, and Keys returns another collection, again counted from 1.
  question->BGImages()->Add("step 1", "one.png");
  Dispatch images(Dispatch(question).GetProperty("BGImages").AsObject());
  EXPECT_EQ(images.GetProperty("", {"step 1"}).ToText(), "one.png");
  Dispatch keys(images.Invoke("Keys").AsObject());
  EXPECT_EQ(keys.GetProperty("", {1}).ToText(), "step 1");
}

TEST(DispatchTest, ElementMembersTakeXMLNodes) {
  auto book = std::make_shared<TextBook>();
  Dispatch d(book);
  d.Invoke("LoadFromXMLNode", {XMLNode::Parse("<textBook><id>T1</id><title>Basics</title></textBook>")});
  EXPECT_EQ(book->ID, "T1");
  EXPECT_EQ(book->Title, "Basics");
  auto node = XMLNode::CreateElement("textBook");
  d.Invoke("SaveToXMLNode", {node});
  // The loaded XML had no author, yet saving writes an empty element for it.
  EXPECT_EQ(node->xml(), "<textBook><id>T1</id><title>Basics</title><author/></textBook>");
  EXPECT_EQ(Dispatch(node).GetProperty("nodeName").ToText(), "textBook");
  EXPECT_EQ(node->selectSingleNode("title")->text(), "Basics");
  // An empty Variant where a node is expected counts as an object that is not set, not as a type
  // mismatch.
  EXPECT_QUORL_ERROR(d.Invoke("LoadFromXMLNode", {Variant()}), errc::kObjectNotSet, "", "");
  EXPECT_QUORL_ERROR(XMLNode::Parse("<a><b></a>"), errc::kInvalidArgument, "Quorl", "");
}

}  // namespace
}  // namespace quorl
