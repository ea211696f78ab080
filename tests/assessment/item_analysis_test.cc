#include "quorl/assessment/item_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/error.h"
#include "quorl/platform/settings.h"
#include "support/analysis_site.h"
#include "support/error_assert.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

constexpr double kTight = 1e-12;

// One student's answers per question, in order: '1' right, '0' wrong, '-'
// not shown.
struct Row {
  const char* student;
  const char* answers;
};

// The objectives of the questions by position ("" for none), with their
// references; shared by every question of an objective.
struct Catalogue {
  std::vector<std::shared_ptr<Objective>> of_question;
};

std::shared_ptr<Objective> MakeObjective(const std::string& id,
                                         std::vector<std::pair<std::string, std::string>> refs = {},
                                         const std::string& book_title = "") {
  auto o = std::make_shared<Objective>();
  o->ID = id;
  for (const auto& [book, pages] : refs) {
    auto r = std::make_shared<Reference>();
    auto b = std::make_shared<TextBook>();
    b->ID = book;
    if (book == "TB1") b->Title = book_title;
    r->SetTextBook(b);
    r->RefText = pages;
    o->References()->Add(r);
  }
  return o;
}

// An analysis of `rows` over questions Q1..Qk, each student's attempt built
// as the player leaves it (Correct 1 or 0; a question not shown is not in the
// attempt).
void Build(ItemAnalysis& a, const std::vector<Row>& rows, const Catalogue& catalogue = {}) {
  const std::size_t k = std::string(rows.front().answers).size();
  for (std::size_t i = 0; i < k; ++i) {
    Question q;
    q.ID = "Q" + std::to_string(i + 1);
    if (i < catalogue.of_question.size()) q.SetObjective(catalogue.of_question[i]);
    a.AddQuestion(q);
  }
  for (const Row& row : rows) {
    Exam attempt;
    for (std::size_t i = 0; i < k; ++i) {
      if (row.answers[i] == '-') continue;
      auto q = std::make_shared<Question>();
      q->ID = "Q" + std::to_string(i + 1);
      q->Correct = row.answers[i] == '1' ? 1 : 0;
      attempt.Questions()->Add(q, q->ID);
    }
    a.AddAttempt(row.student, attempt);
  }
  a.Analyze();
}

void ExpectValue(const std::optional<double>& got, std::optional<double> want, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(got.has_value(), want.has_value());
  if (want) {
    EXPECT_NEAR(*got, *want, kTight);
  }
}

struct ItemWant {
  int attempts;
  std::optional<double> facility, sd, discrimination, upperLower, efficiency;
  std::vector<std::string> flags;
};

void ExpectItems(const ItemAnalysis& a, const std::vector<ItemWant>& want) {
  ASSERT_EQ(a.items()->Count(), static_cast<long>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    const QuestionAnalysis& got = *a.items()->Item(static_cast<long>(i + 1));
    const std::string q = "Q" + std::to_string(i + 1);
    EXPECT_EQ(got.id, q);
    EXPECT_EQ(got.attempts, want[i].attempts) << q;
    ExpectValue(got.facility, want[i].facility, q + " facility");
    ExpectValue(got.sd, want[i].sd, q + " sd");
    ExpectValue(got.discrimination, want[i].discrimination, q + " discrimination");
    ExpectValue(got.upperLower, want[i].upperLower, q + " upperLower");
    ExpectValue(got.efficiency, want[i].efficiency, q + " efficiency");
    EXPECT_EQ(got.flags, want[i].flags) << q;
  }
}

// Ten students, five questions, everyone shown everything. Totals: I 4;
// A, F 3; B, C, D, G 2; E, H 1; J 0. The upper group weighs 2.7 students:
// I whole, then A and F, tied at 3, share the 1.7 places left (0.85 each);
// the lower group is J, then E and H tied at 1 (0.85 each).
const std::vector<Row> kTen = {
    {"A", "11100"}, {"B", "11000"}, {"C", "10100"}, {"D", "01010"}, {"E", "00010"},
    {"F", "11100"}, {"G", "00110"}, {"H", "10000"}, {"I", "11110"}, {"J", "00000"},
};

TEST(ItemAnalysisTest, QuestionFiguresMatchHandComputedOnes) {
  ItemAnalysis a;
  a.minStudents = 10;
  Build(a, kTen);
  // Pearson r and efficiency from n*Sxr, n*Sxx, n*Srr (rest = total - item)
  // and n*(sum of the c highest rest scores) - c*(sum of rest scores).
  const double sd46 = std::sqrt(0.6 * 0.4 * 10 / 9), sd55 = std::sqrt(0.25 * 10 / 9);
  ExpectItems(
      a, {
             // Q1: right A B C F H I; upper 1 + 0.85 + 0.85, lower 0 + 0 + 0.85.
             {10, 0.6, sd46, 6 / std::sqrt(24.0 * 84), (2.7 - 0.85) / 2.7, 100.0 * 6 / 36, {"weak"}},
             {10, 0.5, sd55, 15 / std::sqrt(25.0 * 65), 1.0, 100.0 * 15 / 35, {}},
             {10, 0.5, sd55, 15 / std::sqrt(25.0 * 65), 1.0, 100.0 * 15 / 35, {}},
             // Q4: right D E G I, the weaker students: a negative discrimination.
             // Upper 1 (I), lower 0.85 (E): upperLower 0.15 / 2.7.
             {10, 0.4, sd46, -14 / std::sqrt(24.0 * 124), 0.15 / 2.7, -100.0 * 14 / 46, {"weak", "negative"}},
             // Q5: nobody right; no correlation, no efficiency.
             {10, 0.0, 0.0, std::nullopt, 0.0, std::nullopt, {"too-hard"}},
         });
}

TEST(ItemAnalysisTest, ExamFiguresMatchHandComputedOnes) {
  ItemAnalysis a;
  a.minStudents = 10;
  Build(a, kTen);
  EXPECT_EQ(a.attempts, 10);
  EXPECT_EQ(a.students, 10);
  EXPECT_EQ(a.questions, 5);
  // Totals sum to 20, squares to 52: variance over n - 1 is (520 - 400) / 90.
  ExpectValue(a.mean, 2.0, "mean");
  ExpectValue(a.sd, std::sqrt(120.0 / 90), "sd");
  // Right per question 6, 5, 5, 4, 0: n^2 * sum pq = 24 + 25 + 25 + 24 + 0.
  const double kr20 = 5.0 / 4 * (1 - 98.0 / 120);
  ExpectValue(a.kr20, kr20, "kr20");
  ExpectValue(a.sem, std::sqrt(120.0 / 90) * std::sqrt(1 - kr20), "sem");
}

TEST(ItemAnalysisTest, EveryoneTiedAtTheCutSharesBothGroups) {
  // All four students score 1, so both groups are 1.08 students drawn
  // equally from everyone: upperLower is 0 whoever got which question.
  ItemAnalysis a;
  a.minStudents = 1;
  Build(a, {{"A", "10"}, {"B", "10"}, {"C", "01"}, {"D", "01"}});
  ExpectValue(a.items()->Item(1)->upperLower, 0.0, "Q1");
  ExpectValue(a.items()->Item(2)->upperLower, 0.0, "Q2");
  // Rest scores 0 for the right and 1 for the wrong: r = -1.
  ExpectValue(a.items()->Item(1)->discrimination, -1.0, "Q1 r");
  ExpectValue(a.items()->Item(1)->efficiency, -100.0, "Q1 efficiency");
}

// Six students; questions left out by random selection. Complete: D, E, F.
const std::vector<Row> kMissing = {
    {"A", "11-"}, {"B", "1-0"}, {"C", "-01"}, {"D", "110"}, {"E", "011"}, {"F", "111"},
};

TEST(ItemAnalysisTest, AQuestionNotShownIsLeftOutForThatStudent) {
  ItemAnalysis a;
  a.minStudents = 1;
  Build(a, kMissing);
  // Q1 over A B D E F: x 1 1 1 0 1, rest (shown questions only) 1 0 1 2 2.
  ExpectItems(a,
              {
                  {5,
                   0.8,
                   std::sqrt(0.16 * 5 / 4),
                   -4 / std::sqrt(4.0 * 14),
                   0.0,
                   -100.0 * 4 / 6,
                   {"weak", "negative"}},
                  {5, 0.8, std::sqrt(0.16 * 5 / 4), 1 / std::sqrt(4.0 * 4), (1.35 - 0.35) / 1.35, 100.0, {}},
                  {5,
                   0.6,
                   std::sqrt(0.24 * 5 / 4),
                   -3 / std::sqrt(6.0 * 14),
                   0.5 / 1.35,
                   -100.0 * 3 / 7,
                   {"weak", "negative"}},
              });
  // The exam's figures over D, E, F (totals 2, 2, 3).
  EXPECT_EQ(a.attempts, 6);
  EXPECT_EQ(a.students, 3);
  ExpectValue(a.mean, 7.0 / 3, "mean");
  ExpectValue(a.sd, std::sqrt(2.0 / 6), "sd");
  ExpectValue(a.kr20, 1.5 * (1 - 4.0 / 2), "kr20");  // right 2, 3, 2 of 3: n^2 sum pq = 2 + 0 + 2
  ExpectValue(a.sem, std::sqrt(2.0 / 6) * std::sqrt(1 - -1.5), "sem");
  std::vector<std::pair<std::string, int>> scores;
  for (const StudentScore& s : a.Scores()) scores.emplace_back(s.StudentID, s.shown * 10 + s.right);
  EXPECT_EQ(scores, (std::vector<std::pair<std::string, int>>{
                        {"A", 22}, {"B", 21}, {"C", 21}, {"D", 32}, {"E", 32}, {"F", 33}}));
}

TEST(ItemAnalysisTest, FewerStudentsThanTheMinimumWithholdTheStatistics) {
  ItemAnalysis a;
  a.minStudents = 6;
  Catalogue c{{MakeObjective("O1"), MakeObjective("O1")}};
  c.of_question[1] = c.of_question[0];
  Build(a, kMissing, c);
  ExpectItems(a, {
                     {5, {}, {}, {}, {}, {}, {"few-students"}},
                     {5, {}, {}, {}, {}, {}, {"few-students"}},
                     {5, {}, {}, {}, {}, {}, {"few-students"}},
                 });
  EXPECT_EQ(a.students, 3);
  EXPECT_FALSE(a.mean || a.sd || a.kr20 || a.sem);
  ASSERT_EQ(a.objectives()->Count(), 1);
  EXPECT_FALSE(a.objectives()->Item(1)->facility);
  EXPECT_EQ(a.objectives()->Item(1)->mastered, 4);  // a count of students, never withheld
}

TEST(ItemAnalysisTest, ObjectivesRollUpTheirQuestionsAndGiveReviewLists) {
  ItemAnalysis a;
  a.minStudents = 1;
  auto o1 = MakeObjective("O1", {{"TB1", "12-15"}, {"TB2", "3"}}, "Word Basics");
  auto o2 = MakeObjective("O2");
  Build(a, kMissing, Catalogue{{o1, o1, o2}});
  ASSERT_EQ(a.objectives()->Count(), 2);
  const ObjectiveAnalysis& first = *a.objectives()->Item("o1");
  EXPECT_EQ(first.questions, 2);
  ExpectValue(first.facility, 0.8, "O1 facility");
  // O1 of 0.8: A 2/2, B 1/1, D 2/2, F 2/2 master; C 0/1 and E 1/2 do not.
  EXPECT_EQ(first.students, 6);
  EXPECT_EQ(first.mastered, 4);
  const ObjectiveAnalysis& second = *a.objectives()->Item("O2");
  EXPECT_EQ(second.questions, 1);
  ExpectValue(second.facility, 0.6, "O2 facility");
  EXPECT_EQ(second.students, 5);  // A was not shown Q3
  EXPECT_EQ(second.mastered, 3);

  struct Case {
    const char* student;
    std::vector<ReviewItem> want;
  };
  const Case cases[] = {
      {"E", {{"O1", "Word Basics", "12-15"}, {"O1", "TB2", "3"}}},  // a book without a title shows its ID
      {"B", {{"O2", std::nullopt, std::nullopt}}},                  // an objective without references
      {"c", {{"O1", "Word Basics", "12-15"}, {"O1", "TB2", "3"}}},  // IDs ignore letter case
      {"F", {}},
      {"nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.student);
    const std::vector<ReviewItem> got = a.Review(c.student);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].objective, c.want[i].objective);
      EXPECT_EQ(got[i].book, c.want[i].book);
      EXPECT_EQ(got[i].pages, c.want[i].pages);
    }
  }
  // At a mastery of one half, E's 1 of 2 masters O1 (C's 0 of 1 still not).
  a.mastery = 0.5;
  a.Analyze();
  EXPECT_EQ(a.objectives()->Item("O1")->mastered, 5);
  EXPECT_TRUE(a.Review("E").empty());
}

TEST(ItemAnalysisTest, TheSettingsGiveTheMinimumAndTheMastery) {
  struct Case {
    const char* min_students;
    const char* mastery;
    int32_t want_min;
    double want_mastery;
  };
  const Case cases[] = {
      {nullptr, nullptr, 10, 0.8},
      {"3", "0.5", 3, 0.5},
      {"0", "1.5", 10, 0.8},  // out of range: the defaults
      {"many", "most", 10, 0.8},
  };
  for (const Case& c : cases) {
    settings::Reload();
    if (c.min_students) settings::Set("analysis.min_students", c.min_students);
    if (c.mastery) settings::Set("analysis.mastery", c.mastery);
    ItemAnalysis a;
    EXPECT_EQ(a.minStudents, c.want_min) << (c.min_students ? c.min_students : "(unset)");
    EXPECT_DOUBLE_EQ(a.mastery, c.want_mastery);
  }
  settings::Reload();
}

TEST(ItemAnalysisTest, AStudentAddedTwiceIsRefused) {
  ItemAnalysis a;
  Exam attempt;
  a.AddAttempt("s1", attempt);
  EXPECT_QUORL_ERROR(a.AddAttempt("S1", attempt), errc::kDuplicateKey, "ItemAnalysis.AddAttempt",
                     "This key is already associated with an element of this collection: student S1");
}

// Load over a site's files.
class ItemAnalysisLoadTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }

  void SetUp() override {
    std::vector<SiteRow> rows;
    for (const Row& row : kMissing) rows.push_back({std::string("s") + row.student, row.answers});
    WriteAnalysisSite(dir_.path(), rows, {"O1", "O1", "O2"});
    books_ = std::make_shared<TextBooks>();
    ASSERT_TRUE(books_->Load(Path("textbooks.xml")));
    objectives_ = std::make_shared<Objectives>();
    ASSERT_TRUE(objectives_->Load(Path("objectives.xml"), books_));
    pool_ = std::make_shared<QuestionPool>();
    ASSERT_TRUE(pool_->Load(Path("questionpool.xml"), objectives_, Variant::Null()));
  }

  TempDir dir_;
  std::shared_ptr<TextBooks> books_;
  std::shared_ptr<Objectives> objectives_;
  std::shared_ptr<QuestionPool> pool_;
};

TEST_F(ItemAnalysisLoadTest, ReadsEachStudentsFirstAttemptOfTheSection) {
  ItemAnalysis loaded;
  loaded.minStudents = 1;
  ASSERT_TRUE(loaded.Load(Path("roster.xml"), pool_, Variant::Null(), "c1", "a", Path("final_qvxm")));
  EXPECT_EQ(loaded.exam, Path("final_qvxm"));
  EXPECT_EQ(loaded.Title, "Final exam");

  ItemAnalysis by_hand;
  by_hand.minStudents = 1;
  Build(by_hand, kMissing);
  ASSERT_EQ(loaded.items()->Count(), 3);
  EXPECT_EQ(loaded.attempts, 6);
  EXPECT_EQ(loaded.students, by_hand.students);
  EXPECT_EQ(loaded.kr20, by_hand.kr20);
  for (long i = 1; i <= 3; ++i) {
    const QuestionAnalysis& got = *loaded.items()->Item(i);
    const QuestionAnalysis& want = *by_hand.items()->Item(i);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.attempts, want.attempts);
    EXPECT_EQ(got.facility, want.facility);
    EXPECT_EQ(got.discrimination, want.discrimination);
    EXPECT_EQ(got.flags, want.flags);
  }
  ASSERT_EQ(loaded.objectives()->Count(), 2);
  EXPECT_EQ(loaded.objectives()->Item("O1")->mastered, 4);
  const std::vector<ReviewItem> review = loaded.Review("sE");
  ASSERT_EQ(review.size(), 1u);
  EXPECT_EQ(review[0].objective, "O1");
  EXPECT_EQ(review[0].book, "Word Basics");
  EXPECT_EQ(review[0].pages, "12-15");
  EXPECT_FALSE(loaded.HasStudent("sY"));
  EXPECT_FALSE(loaded.HasStudent("sX"));
}

TEST_F(ItemAnalysisLoadTest, WithoutACourseFilterEveryRosterStudentCounts) {
  ItemAnalysis a;
  a.minStudents = 1;
  ASSERT_TRUE(a.Load(Path("roster.xml"), pool_, Variant::Null(), "", "", Path("final_qvxm.xml")));
  EXPECT_EQ(a.attempts, 7);
  EXPECT_TRUE(a.HasStudent("sX"));
}

TEST_F(ItemAnalysisLoadTest, ARosterOrDefinitionThatDoesNotLoadGivesFalseAndAnEmptyAnalysis) {
  ItemAnalysis a;
  ASSERT_TRUE(a.Load(Path("roster.xml"), pool_, Variant::Null(), "", "", Path("final_qvxm")));
  EXPECT_FALSE(a.Load(Path("none.xml"), pool_, Variant::Null(), "", "", Path("final_qvxm")));
  EXPECT_EQ(a.items()->Count(), 0);
  EXPECT_EQ(a.attempts, 0);
  EXPECT_FALSE(a.Load(Path("roster.xml"), pool_, Variant::Null(), "", "", Path("other_qvxm")));
  EXPECT_EQ(a.attempts, 0);
}

}  // namespace
}  // namespace quorl
