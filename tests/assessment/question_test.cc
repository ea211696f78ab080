/*
 * Pins down which parts of a question belong to it alone and which it shares with other holders. A
 * clone keeps texts, results and the pointers to objective and task but starts with empty assets,
 * while a copy or an assignment takes the assets too. The ID setters write into the object already
 * held, so the new ID shows in each question that holds it. Assets loaded through a pool are built
 * on first access, which makes the order of getter calls and copies matter in the copy test. The
 * remaining tests cover dialog boxes and creating the classes by ProgID.
 */
#include "quorl/assessment/question.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xml.h"
#include "quorl/assessment/dialog_box.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/class_table.h"

namespace quorl {
namespace {

// Serves both a new question and a clone. The three setup fields are checked along with the
// collections because Clone drops them too. The getters are dereferenced unchecked, so each must
// yield a collection even when nothing was ever added.
void ExpectEmptyAssets(const Question& q) {
  EXPECT_EQ(q.Answers()->Count(), 0);
  EXPECT_EQ(q.BGImages()->Count(), 0);
  EXPECT_EQ(q.CorrectBGImages()->Count(), 0);
  EXPECT_EQ(q.DialogBoxes()->Count(), 0);
  EXPECT_EQ(q.TaskPaneList()->Count(), 0);
  EXPECT_EQ(q.DivIDs()->Count(), 0);
  EXPECT_EQ(q.QuestionImages()->Count(), 0);
  EXPECT_FALSE(q.AnswerInOrder);
  EXPECT_EQ(q.QuestionSetupFunction, "");
  EXPECT_EQ(q.QuestionSetupParam, "");
}

TEST(QuestionTest, NewQuestionIsEmptyWithOnePoint) {
  Question q;
  EXPECT_EQ(q.Points, 1);
  EXPECT_EQ(q.Correct, 0);
  EXPECT_EQ(q.Attempts, 0);
  for (const std::string* s : {&q.ID, &q.Text, &q.Skill, &q.Hint, &q.Module, &q.Tarvel, &q.Sorvane,
                               &q.Halcrest, &q.AltText1, &q.AltText2, &q.AltText3, &q.Remediation})
    EXPECT_EQ(*s, "");
  EXPECT_EQ(q.Objective(), nullptr);
  EXPECT_EQ(q.Task(), nullptr);
  ExpectEmptyAssets(q);
}

TEST(QuestionTest, CollectionsAreTheQuestionsOwnAndRecreatedAfterSettingNothing) {
  Question q;
  q.Answers()->Add("a");
  q.BGImages()->Add("1", "bg.png");
  // Answers are found by position, counted from 1, while background images are found by the string
  // key given to Add.
  EXPECT_EQ(q.Answers()->Item(1), "a");
  EXPECT_EQ(q.BGImages()->Item("1"), "bg.png");
  // Setting null discards the collection with its "a". The getter then hands out a new empty one
  // instead of null, so callers need no null check.
  q.SetAnswers(nullptr);
  ASSERT_NE(q.Answers(), nullptr);
  EXPECT_EQ(q.Answers()->Count(), 0);
}

TEST(QuestionTest, CloneCopiesTextsAndResultsSharesCatalogueObjectsAndDropsAssets) {
  auto objective = std::make_shared<Objective>();
  objective->ID = "O1";
  auto task = std::make_shared<Task>();
  task->ID = "T1";

  Question q;
  q.ID = "Q1";
  q.Text = "Click <b>Save</b>";
  q.Skill = "skill";
  q.Hint = "hint";
  q.Module = "Alpha";
  // The numbers differ from those of a new question (1, 3 and 7 against 0, 0 and 1), so a field
  // that Clone skipped would show up below.
  q.Correct = 1;
  q.Attempts = 3;
  q.Tarvel = "tv";
  q.Sorvane = "sv";
  q.Halcrest = "hc";
  q.AltText1 = "a1";
  q.AltText2 = "a2";
  q.AltText3 = "a3";
  q.Points = 7;
  q.Remediation = "read chapter 2";
  q.SetObjective(objective);
  q.SetTask(task);
  // From here on come the fields a clone must leave behind. Each gets a value first, otherwise an
  // empty asset in the clone would prove nothing.
  q.AnswerInOrder = true;
  q.QuestionSetupFunction = "setup";
  q.QuestionSetupParam = "p";
  q.Answers()->Add("yes");
  q.BGImages()->Add("1", "bg1");
  q.CorrectBGImages()->Add("1", "ok1");
  q.DialogBoxes()->Add("1", std::make_shared<DialogBox>());
  q.TaskPaneList()->Add("pane");
  q.DivIDs()->Add("1", "div1");
  q.QuestionImages()->Add("img");

  QuestionPtr c = q.Clone();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ID, "Q1");
  EXPECT_EQ(c->Text, "Click <b>Save</b>");
  EXPECT_EQ(c->Skill, "skill");
  EXPECT_EQ(c->Hint, "hint");
  EXPECT_EQ(c->Module, "Alpha");
  EXPECT_EQ(c->Correct, 1);
  EXPECT_EQ(c->Attempts, 3);
  EXPECT_EQ(c->Tarvel, "tv");
  EXPECT_EQ(c->Sorvane, "sv");
  EXPECT_EQ(c->Halcrest, "hc");
  EXPECT_EQ(c->AltText1, "a1");
  EXPECT_EQ(c->AltText2, "a2");
  EXPECT_EQ(c->AltText3, "a3");
  EXPECT_EQ(c->Points, 7);
  EXPECT_EQ(c->Remediation, "read chapter 2");
  ExpectEmptyAssets(*c);

  // The catalogue objects are shared: a change through the clone shows in the source.
  EXPECT_EQ(c->Objective(), objective);
  EXPECT_EQ(c->Task(), task);
  c->Objective()->Module = "Beta";
  EXPECT_EQ(q.Objective()->Module, "Beta");

  // The clone's collections are its own.
  c->Answers()->Add("no");
  // The source still holds just its "yes". With a shared collection the count would be 2.
  EXPECT_EQ(q.Answers()->Count(), 1);
}

TEST(QuestionTest, CloneOfQuestionWithoutObjectiveOrTaskHasNeither) {
  Question q;
  q.ID = "Q2";
  QuestionPtr c = q.Clone();
  EXPECT_EQ(c->Objective(), nullptr);
  EXPECT_EQ(c->Task(), nullptr);
  EXPECT_EQ(c->Points, 1);
}

TEST(QuestionTest, SetObjectiveIDCreatesAnObjectiveHoldingTheTextForm) {
  Question q;
  // No objective is held yet, so the setter has to make one. The integer 12 arrives as the string
  // "12", and the other fields keep their empty defaults.
  q.SetObjectiveID(Variant(int16_t{12}));
  ASSERT_NE(q.Objective(), nullptr);
  EXPECT_EQ(q.Objective()->ID, "12");
  EXPECT_EQ(q.Objective()->Module, "");
  EXPECT_EQ(q.Objective()->SkillSet, "");
  EXPECT_EQ(q.Objective()->Label, "");

  q.SetTaskID("T7");
  ASSERT_NE(q.Task(), nullptr);
  EXPECT_EQ(q.Task()->ID, "T7");
  EXPECT_EQ(q.Task()->Name, "");
}

TEST(QuestionTest, SetTaskIDRenamesASharedPoolTaskForEveryHolderButNotItsKey) {
  auto pool = std::make_shared<TaskPool>();
  auto task = std::make_shared<Task>();
  task->ID = "T1";
  pool->Tasks()->Add(task, "T1");
  Question a;
  Question b;
  a.SetTask(task);
  b.SetTask(task);

  a.SetTaskID("T1-renamed");
  EXPECT_EQ(b.Task()->ID, "T1-renamed");
  // The pool's key was fixed when the task was added. After the rename, lookups still go by "T1"
  // although the task's own ID says otherwise.
  EXPECT_EQ(pool->Tasks()->Item("T1"), task);
  EXPECT_FALSE(pool->Tasks()->Exists("T1-renamed"));

  auto objective = std::make_shared<Objective>();
  a.SetObjective(objective);
  b.SetObjective(objective);
  b.SetObjectiveID("O9");
  EXPECT_EQ(a.Objective()->ID, "O9");
}

// A copy takes every field and the assets as they stand: collections built
// so far are shared with the source, assets a pool load left unbuilt become
// the copy's own.
TEST(QuestionTest, CopyTakesEveryFieldAndTheAssetsAsTheyStand) {
  QuestionPool pool;
  pugi::xml_document doc;
  ASSERT_TRUE(xml::Parse(doc, R"(<p><question><id>Q1</id><text>t</text>
      <answers><answer>a</answer></answers>
      <backgroundImageList><image step="1">bg1</image></backgroundImageList>
      <dialogBoxList><dialogBox index="4" step="2">Save</dialogBox></dialogBoxList>
    </question></p>)"));
  ASSERT_TRUE(pool.LoadFromXMLNode(doc.document_element(), Variant::Null(), Variant::Null()));
  // The pool owns the question, so this reference holds only as long as the pool does.
  Question& q = *pool.Questions()->Item(1);
  std::string Question::*const texts[] = {&Question::ID,
                                          &Question::Text,
                                          &Question::Skill,
                                          &Question::Hint,
                                          &Question::Module,
                                          &Question::Tarvel,
                                          &Question::Sorvane,
                                          &Question::Halcrest,
                                          &Question::AltText1,
                                          &Question::AltText2,
                                          &Question::AltText3,
                                          &Question::QuestionSetupFunction,
                                          &Question::QuestionSetupParam,
                                          &Question::Remediation};
  int n = 0;
  // Gives the fields "v1" to "v14" in the order of the array, so two fields swapped by a copy
  // would differ as well. ID is first, hence the "v1" expected of the assigned question.
  for (auto field : texts) q.*field = "v" + std::to_string(++n);
  q.AnswerInOrder = true;
  q.Correct = 1;
  q.Attempts = 2;
  q.Points = 3;
  q.SetObjectiveID("O1");
  q.SetTaskID("T1");
  // Only the background images are built here. Answers and dialog boxes stay unread until after
  // the copy, so one copy covers both the shared and the separate case.
  const auto images = q.BGImages();  // built before the copy

  Question copy(q);
  for (auto field : texts) EXPECT_EQ(copy.*field, q.*field);
  EXPECT_TRUE(copy.AnswerInOrder);
  EXPECT_EQ(copy.Correct, 1);
  EXPECT_EQ(copy.Attempts, 2);
  EXPECT_EQ(copy.Points, 3);
  EXPECT_EQ(copy.Objective(), q.Objective());
  EXPECT_EQ(copy.Task(), q.Task());
  // Compares pointers, not contents: both questions must hold the very same collection.
  EXPECT_EQ(copy.BGImages(), images);
  ASSERT_EQ(copy.DialogBoxes()->Count(), 1);
  // The step attribute becomes the key, "2", and the index attribute becomes the field, 4.
  EXPECT_EQ(copy.DialogBoxes()->Item("2")->Index, 4);
  EXPECT_EQ(copy.DialogBoxes()->Item("2")->Answer, "Save");
  // This first access builds the copy's own list with "a" from the XML, and "b" makes two. The
  // source builds its list separately and stays at one.
  copy.Answers()->Add("b");
  EXPECT_EQ(copy.Answers()->Count(), 2);
  EXPECT_EQ(q.Answers()->Count(), 1);
  EXPECT_NE(copy.DialogBoxes(), q.DialogBoxes());

  Question assigned;
  assigned = copy;
  EXPECT_EQ(assigned.ID, "v1");
  // By now the answers of the copied question are built, so assignment shares them, and the move
  // below passes on the same pointer.
  EXPECT_EQ(assigned.Answers(), copy.Answers());
  Question moved(std::move(assigned));
  EXPECT_EQ(moved.Answers(), copy.Answers());
}

TEST(DialogBoxTest, SetValuesOverwritesBothFieldsAndYieldsTrue) {
  DialogBox box;
  EXPECT_EQ(box.Index, 0);
  EXPECT_EQ(box.Answer, "");
  EXPECT_TRUE(box.SetValues(3, "Save"));
  EXPECT_EQ(box.Index, 3);
  EXPECT_EQ(box.Answer, "Save");
  // Neither a negative index nor an empty answer is refused, and the earlier values don't survive.
  EXPECT_TRUE(box.SetValues(-1, ""));
  EXPECT_EQ(box.Index, -1);
  EXPECT_EQ(box.Answer, "");
}

TEST(QuestionTest, AssessmentClassesAreCreatableByProgIDIgnoringCase) {
  auto q = CreateObjectAs<Question>("quorllorvix.question");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Points, 1);
  // The class name comes without the ProgID's prefix and in its own spelling, whatever case was
  // asked for.
  EXPECT_STREQ(q->ClassName(), "Question");
  auto box = CreateObjectAs<DialogBox>("QuorlLorvix.DialogBox");
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->ClassName(), "DialogBox");
  auto pool = CreateObjectAs<QuestionPool>("QUORLLORVIX.QUESTIONPOOL");
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->Questions()->Count(), 0);
}

}  // namespace
}  // namespace quorl
