/*
 * Checks sorting, filtering and lookup on rosters held in memory. Rows become students through
 * Make, and Loaded sends them through XML because loading builds the user-name index. Ids turns a
 * result back into a list of IDs to compare. Since the order of ties is part of what the sort
 * promises, the two tests on generated data compare it with a plain quadratic selection sort. The
 * remaining tests state the expected IDs or answers outright.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/xml.h"
#include "quorl/roster/students.h"
#include "roster/selection_order.h"
#include "support/error_assert.h"

namespace quorl {
namespace {

// The members point to text owned elsewhere, so a row must be used while that text is alive.
struct Row {
  const char* id;
  const char* last;
  const char* first;
  const char* course;
  const char* section;
  const char* user;
};

std::shared_ptr<Student> Make(const Row& r) {
  auto s = std::make_shared<Student>();
  s->SetStudentID(r.id);
  s->SetLastName(r.last);
  s->SetFirstName(r.first);
  s->SetCourse(r.course);
  s->SetSection(r.section);
  s->SetUserName(r.user);
  return s;
}

// A roster filled through LoadFromXMLNode, so that the user-name index is built.
std::shared_ptr<Students> Loaded(const std::vector<Row>& rows) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("students");
  for (const Row& r : rows) {
    pugi::xml_node e = root.append_child("student");
    // Both the save and the load get the null catalogue, so rows may name courses such as C1 that
    // are defined nowhere.
    EXPECT_TRUE(Make(r)->SaveToXMLNode(e, doc, Variant::Null()));
  }
  auto students = std::make_shared<Students>();
  EXPECT_TRUE(students->LoadFromXMLNode(root, Variant::Null()));
  return students;
}

std::vector<std::string> Ids(const StudentCollection& c) {
  std::vector<std::string> ids;
  for (const auto& s : c) ids.push_back(s->StudentID());
  return ids;
}

std::vector<std::string> Ids(const std::vector<std::shared_ptr<Student>>& v) {
  std::vector<std::string> ids;
  for (const auto& s : v) ids.push_back(s->StudentID());
  return ids;
}

// Selection with exchange, written out as the roster's sort is defined:
// each comparison reads the fields through GetProperty and upper-cases them.
void LiteralSelectionsort(std::vector<std::shared_ptr<Student>>& values, const std::string& field1,
                          const std::string& field2, const std::string& field3) {
  Student probe;
  int16_t index[3] = {probe.GetPropertyIndex(field1),
                      field2.empty() ? int16_t(-1) : probe.GetPropertyIndex(field2),
                      field3.empty() ? int16_t(-1) : probe.GetPropertyIndex(field3)};
  auto before = [&](Student& a, Student& b) {
    for (int f = 0; f < 3; ++f) {
      // An unknown second or third field is skipped. An unknown first field is not, so GetProperty
      // gets -1 and raises at the first comparison.
      if (f > 0 && index[f] == -1) continue;
      std::u16string ka = roster::SortKey(a.GetProperty(index[f]).ToText());
      std::u16string kb = roster::SortKey(b.GetProperty(index[f]).ToText());
      if (ka != kb) return ka < kb;
    }
    return false;
  };
  const std::size_t u = values.size();
  // Written as i + 1 < u because u - 1 would wrap around to a huge value for an empty roster.
  for (std::size_t i = 0; i + 1 < u; ++i) {
    std::size_t m = i;
    // The strict comparison keeps the earliest of several equal minima. The exchange that follows
    // can still carry a displaced student past its equals, so the sort is not stable.
    for (std::size_t j = i + 1; j < u; ++j)
      if (before(*values[j], *values[m])) m = j;
    if (m != i) std::swap(values[i], values[m]);
  }
}

TEST(StudentsSortTest, MatchesLiteralSelectionWithExchangeOnRostersFullOfTies) {
  // Few distinct keys, in several letter cases, so that most comparisons tie.
  const char* lasts[] = {"Smith", "smith", "SMITH",  "Adams", "adams",
                         "Brown", "",      "O'Neil", "Ölund", "ölund"};
  const char* firsts[] = {"Ann", "ann", "Bob", "", "bob"};
  const char* courses[] = {"C1", "c1", "10", "9"};
  struct Fields {
    const char *f1, *f2, *f3;
  };
  // The unknown and empty names must be passed over as second or third field. In the last set all
  // rows tie: sections differ only in letter case, middle initials are unset and user names are
  // the same, so the roster order must survive.
  const Fields field_sets[] = {
      {"LastName", "", ""},
      {"lastname", "FirstName", ""},
      {"FirstName", "LastName", "Course"},
      {"Course", "bogus", ""},
      {"COURSE", "", "firstname"},
      {"StudentID", "", ""},
      {"section", "middleinit", "username"},
  };
  // A fixed seed gives the same rosters on each run, so a failing round can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    // Sizes run from 0 to 69, which includes the empty roster and the single student.
    const int n = static_cast<int>(random() % 70);
    std::vector<std::shared_ptr<Student>> roster;
    for (int k = 0; k < n; ++k) {
      // The row below keeps only a pointer into this string, and Make reads it before the string
      // goes out of scope.
      std::string id = "SID" + std::to_string(k);
      Row r{id.c_str(), lasts[random() % 10], firsts[random() % 5], courses[random() % 4], k % 3 ? "A" : "a",
            "u"};
      roster.push_back(Make(r));
    }
    // The 7 is the number of entries in field_sets and has to change with it.
    const Fields& f = field_sets[round % 7];
    SCOPED_TRACE(std::string("round ") + std::to_string(round) + " by " + f.f1 + "," + f.f2 + "," + f.f3);
    // Both lists share the same students and only their pointers are moved, so one sort cannot
    // disturb the input of the other.
    std::vector<std::shared_ptr<Student>> fast = roster, literal = roster;
    Students students;
    students.Selectionsort(fast, f.f1, f.f2, f.f3);
    LiteralSelectionsort(literal, f.f1, f.f2, f.f3);
    ASSERT_EQ(Ids(fast), Ids(literal));
  }
}

TEST(StudentsSortTest, SelectionOrderMatchesTheLiteralExchangesOnLargeTiedInput) {
  std::mt19937 random(7);
  // With one distinct key nothing moves and the result is the identity. With 50 keys over 3000
  // entries there are about 60 equal entries to a key.
  for (int distinct : {1, 2, 3, 50}) {
    std::vector<uint64_t> ranks(3000);
    for (auto& r : ranks) r = random() % distinct;
    std::vector<std::size_t> literal(ranks.size());
    // Each slot holds the original position of the entry now standing there. Ranks 2, 2, 1 end as
    // 2, 1, 0: the smallest is exchanged with the first entry, which lands behind its equal.
    for (std::size_t k = 0; k < literal.size(); ++k) literal[k] = k;
    for (std::size_t i = 0; i + 1 < literal.size(); ++i) {
      std::size_t m = i;
      for (std::size_t j = i + 1; j < literal.size(); ++j)
        if (ranks[literal[j]] < ranks[literal[m]]) m = j;
      std::swap(literal[i], literal[m]);
    }
    EXPECT_EQ(roster::SelectionExchangeOrder(ranks), literal) << distinct << " distinct keys";
  }
}

TEST(StudentsSortTest, OrdersAscendingIgnoringCaseAndLeavesTheRosterAlone) {
  auto students = Loaded({{"S1", "Smith", "Al", "", "", "a"},
                          {"S2", "adams", "Bo", "", "", "b"},
                          {"S3", "Brown", "Cy", "", "", "c"}});
  auto sorted = students->Sort("lastname");
  // Compared by plain character codes adams would come last, as lower-case letters follow
  // upper-case ones. Ignoring case puts it first.
  EXPECT_EQ(Ids(*sorted), (std::vector<std::string>{"S2", "S3", "S1"}));
  EXPECT_EQ(sorted->Item("s3"), students->Items()->Item("S3"));  // the same objects, keyed by ID
  EXPECT_EQ(Ids(*students->Items()), (std::vector<std::string>{"S1", "S2", "S3"}));
}

TEST(StudentsSortTest, OrderOfTiesFollowsTheExchangesNotTheRoster) {
  // Keys B1 B2 A: position 1 takes A (exchanging with B1), so B2 ends before B1.
  auto students = Loaded(
      {{"B1", "Lee", "Bo", "", "", "x"}, {"B2", "lee", "bo", "", "", "y"}, {"A", "Lee", "Al", "", "", "z"}});
  // The last names all tie, so the first names decide: AL leads and the two BO rows are left tied.
  EXPECT_EQ(Ids(*students->Sort("LastName", "FirstName")), (std::vector<std::string>{"A", "B2", "B1"}));
}

TEST(StudentsSortTest, DigitsSortAsCharacters) {
  auto students = Loaded({{"SID9", "", "", "", "", "a"}, {"SID00010", "", "", "", "", "b"}});
  // The texts first differ at the fourth character, where 0 sorts before 9, so the number 10
  // precedes the number 9.
  EXPECT_EQ(Ids(*students->Sort("StudentID")), (std::vector<std::string>{"SID00010", "SID9"}));
}

TEST(StudentsSortTest, UnrecognisedFirstFieldRaisesOnlyWhenTwoStudentsAreCompared) {
  auto one = Loaded({{"S1", "Lee", "", "", "", "a"}});
  // The field name is not checked in advance. With one student or none there is no pair to
  // compare, and so no error.
  EXPECT_EQ(Ids(*one->Sort("Nonsense")), std::vector<std::string>{"S1"});
  EXPECT_EQ(Students().Sort("Nonsense")->Count(), 0);
  auto two = Loaded({{"S1", "Lee", "", "", "", "a"}, {"S2", "Kim", "", "", "", "b"}});
  EXPECT_QUORL_ERROR(two->Sort("Nonsense"), errc::kSubscriptOutOfRange, "", "");
}

TEST(StudentsFilterTest, KeepsExactMatchesInRosterOrder) {
  auto students = Loaded({{"S1", "Lee", "Al", "C1", "A", "a"},
                          {"S2", "Kim", "Bo", "c1", "A", "b"},
                          {"S3", "Lee", "Cy", "C1", "", "c"},
                          {"S4", "Lee ", "Al", "C1", "B", "d"},
                          {"S5", "Ray", "Al", "C1", "A", "e"}});
  struct Case {
    const char *f1, *v1, *f2, *v2, *f3, *v3;
    std::vector<std::string> ids;
  };
  // A filter with an empty or unknown second or third name is ignored, whatever its value. A known
  // name with an empty value does filter: an empty Section keeps S3 alone. Values must match
  // exactly, so c1 is not C1, and S4 with its trailing blank is not Lee.
  const Case cases[] = {
      {"Course", "C1", "", "", "", "", {"S1", "S3", "S4", "S5"}},
      {"course", "C1", "Section", "", "", "", {"S3"}},
      {"Course", "C1", "", "ignored", "", "", {"S1", "S3", "S4", "S5"}},
      {"Course", "C1", "bogus", "x", "FirstName", "Al", {"S1", "S4", "S5"}},
      {"LastName", "Lee", "FirstName", "Al", "Section", "A", {"S1"}},
      {"LastName", "lee", "", "", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.f1) + "=" + c.v1 + " " + c.f2 + "=" + c.v2 + " " + c.f3 + "=" + c.v3);
    EXPECT_EQ(Ids(*students->Filter(c.f1, c.v1, c.f2, c.v2, c.f3, c.v3)), c.ids);
  }
  // An unknown first field raises once there is a student to read it from. The empty roster below
  // gives an empty result.
  EXPECT_QUORL_ERROR(students->Filter("Name", "Lee"), errc::kSubscriptOutOfRange, "", "");
  EXPECT_EQ(Students().Filter("Name", "Lee")->Count(), 0);
}

TEST(StudentsQueryTest, MatchUserNameAndAuthenticateUseTheExactUserName) {
  auto students = Loaded({{"S1", "Doe", "J", "", "", "JDoe"}, {"S2", "Roe", "R", "", "", "rroe"}});
  students->MatchUserName("rroe")->SetPassword("secret");
  // MatchUserName hands out the roster's own object, so the password is set there.
  EXPECT_EQ(students->MatchUserName("JDoe")->StudentID(), "S1");
  EXPECT_FALSE(students->MatchUserName("jdoe"));
  EXPECT_TRUE(students->Authenticate("JDoe", "anything"));  // no password: any password
  EXPECT_TRUE(students->Authenticate("rroe", "secret"));
  EXPECT_FALSE(students->Authenticate("rroe", "Secret"));
  // An unknown user is refused without an error, even though a known user without a password gets
  // in with any text.
  EXPECT_FALSE(students->Authenticate("nobody", ""));
}

TEST(StudentsQueryTest, AssignedRosterHasNoUserNameIndex) {
  Students students;
  auto items = std::make_shared<StudentCollection>();
  items->Add(Make({"S1", "Doe", "J", "", "", "jdoe"}), "S1");
  // Assigning the collection builds no user-name index, so the two lookups by user name find
  // nothing. Exists asks the collection itself and still finds the student.
  students.SetItems(items);
  EXPECT_FALSE(students.MatchUserName("jdoe"));
  EXPECT_FALSE(students.Authenticate("jdoe", ""));
  EXPECT_TRUE(students.Exists("s1"));
}

TEST(StudentsQueryTest, ExistsTakesKeysAndPositionsAndNeverRaises) {
  auto students = Loaded({{"SID00001", "", "", "", "", "a"}, {"SID00002", "", "", "", "", "b"}});
  struct Case {
    Variant key;
    bool exists;
  };
  // Text is always a key here, so "1" finds nothing, while numbers are positions counted from 1.
  // The 1.6 would hit a student whether rounded or truncated, so this case does not tell which
  // applies. Empty, null and object values answer false where a lookup might raise.
  const Case cases[] = {
      {Variant("sid00002"), true},  {Variant("SID00003"), false}, {Variant("1"), false},
      {Variant(int16_t{1}), true},  {Variant(int32_t{2}), true},  {Variant(int32_t{3}), false},
      {Variant(int16_t{0}), false}, {Variant(1.6), true},         {Variant(), false},
      {Variant::Null(), false},     {Variant(students), false},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(students->Exists(cases[k].key), cases[k].exists);
  }
}

}  // namespace
}  // namespace quorl
