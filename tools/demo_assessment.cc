// The demo's exam-attempt step: a question pool over the catalogue's tasks,
// an exam definition with a password, and one student's attempt at it --
// loaded, checked, shuffled, answered, saved under its attempt name and read
// back.
#include <memory>
#include <string>
#include <vector>

#include "demo.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/course.h"
#include "quorl/curriculum/course_section.h"
#include "quorl/curriculum/courses.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl::demo {

namespace {

// The code takes one exam through its life by way of files: SamplePool builds five questions, and
// RunExamAttempt saves them, loads them back, builds an exam from the loaded pool, and then loads
// that exam as the player would. The order is fixed, since every load reads what an earlier save
// wrote, and both exam loads are given the pool loaded first. The catalogue in the shared state is
// optional, and without it the questions carry made-up IDs. A failed load or a refused password
// ends the step through Raise. At the end the state holds the loaded pool and the reloaded attempt
// for later steps.
constexpr const char* kPassword = "open-book";
// Goes both into the exam's StudentID and into the attempt's file name, so the two agree.
constexpr const char* kStudentID = "SID00001";

// Returns a plain pointer, so a caller that joins it to a literal must make one side a std::string
// first.
const char* YesNo(bool b) { return b ? "true" : "false"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The sample questions: one per catalogue task (up to five), each pointing at
// the task and its objective; placeholders when the catalogue is missing.
std::shared_ptr<QuestionPool> SamplePool(const State& state) {
  // Runs parallel to kAnswers: the same index picks the text and its answers, so a new question
  // needs a row in both and a higher bound in the loops below.
  static const char* const kTexts[] = {
      "Save the document under a new name.", "Make the selected words bold.",
      "Insert a table with three columns.",  "Print only the current page.",
      "Sort the list by the second column.",
  };
  // The first entry of a row also names the tab in the hint, the second also fills the dialog box.
  // Row 1 gives question Q102 the answers Home and Bold and the hint "Start on the Home tab."
  static const char* const kAnswers[][2] = {
      {"File", "Save As"}, {"Home", "Bold"}, {"Insert", "Table"}, {"File", "Print"}, {"Data", "Sort"},
  };
  // Copied into a vector to allow access by zero-based index and to learn how many of the five
  // questions can have a real task.
  std::vector<std::shared_ptr<Task>> tasks;
  if (state.tasks) {
    for (const auto& t : *state.tasks->Tasks()) {
      if (tasks.size() == 5) break;
      tasks.push_back(t);
    }
  }
  auto pool = std::make_shared<QuestionPool>();
  for (int i = 0; i < 5; ++i) {
    auto q = std::make_shared<Question>();
    q->ID = "Q" + std::to_string(101 + i);
    q->Text = kTexts[i];
    q->Answers()->Add(kAnswers[i][0]);
    q->Answers()->Add(kAnswers[i][1]);
    q->AnswerInOrder = true;
    q->Hint = std::string("Start on the ") + kAnswers[i][0] + " tab.";
    q->BGImages()->Add("1", q->ID + "_step1.png");
    q->CorrectBGImages()->Add("1", q->ID + "_done.png");
    auto box = std::make_shared<DialogBox>();
    box->SetValues(static_cast<int16_t>(i + 1), kAnswers[i][1]);
    q->DialogBoxes()->Add("1", box);
    // A short catalogue is filled up rather than refused: with three tasks, Q101 to Q103 point at
    // them and Q104 gets the IDs T4 and OBJ4.
    if (static_cast<std::size_t>(i) < tasks.size()) {
      q->SetTask(tasks[i]);
      if (tasks[i]->Objective()) q->SetObjective(tasks[i]->Objective());
    } else {
      q->SetTaskID("T" + std::to_string(i + 1));
      q->SetObjectiveID("OBJ" + std::to_string(i + 1));
    }
    pool->Questions()->Add(q, q->ID);
  }
  return pool;
}

// With results set, the line also carries the scores and, where there is one, the remediation
// text; otherwise it is just the ID and the question.
void ShowQuestions(Context& ctx, Exam& exam, bool results) {
  for (const auto& q : *exam.Questions()) {
    std::string line = q->ID + ": " + q->Text;
    if (results) {
      line += "  [correct " + IntText(q->Correct) + ", attempts " + IntText(q->Attempts) + ", points " +
              IntText(q->Points) + "]";
      if (!q->Remediation.empty()) line += "  remediation: " + q->Remediation;
    }
    ctx.Detail(line);
  }
}

}  // namespace

void RunExamAttempt(Context& ctx, State& state) {
  // Resolution is all or nothing: if either collection is missing, both arguments become the null
  // value. SamplePool looks at the tasks alone, so it can still write real task IDs when only the
  // objectives are absent.
  const bool resolved = state.objectives && state.tasks;
  Variant objectives = resolved ? Variant(state.objectives) : Variant::Null();
  Variant tasks = resolved ? Variant(state.tasks) : Variant::Null();

  // 1. The question pool.
  const std::string pool_name = ctx.where + "sample_questions.xml";
  ctx.Step("Write a sample question pool over the catalogue's tasks");
  SamplePool(state)->Save(pool_name);
  ctx.Detail("QuestionPool.Save(" + Quoted(pool_name) + ") with 5 questions");
  ctx.ShowRequests();

  ctx.Step(std::string("Load the question pool ") +
           (resolved ? "against the objectives and the task pool" : "without resolution (no catalogue)"));
  auto pool = std::make_shared<QuestionPool>();
  bool ok = pool->Load(pool_name, objectives, tasks);
  ctx.Detail(std::string("QuestionPool.Load = ") + YesNo(ok) + ", " + IntText(pool->Questions()->Count()) +
             " questions");
  ctx.ShowRequests();
  // Raised only after the result and the requests have been shown, so a failed load still leaves
  // its trace in the output.
  if (!ok) Raise(errc::kFileNotFound, "quorl demo", "the question pool did not load: " + pool_name);
  std::string modules;
  auto module_list = pool->GetModules();  // a new collection: keep it alive for the loop
  for (const auto& m : *module_list) modules += (modules.empty() ? "" : ", ") + Quoted(m);
  ctx.Detail("modules: " + (modules.empty() ? std::string("none") : modules));
  for (const auto& q : *pool->Questions()) {
    std::string line = q->ID + " -> task " + (q->Task() ? q->Task()->ID : "?") + ", objective " +
                       (q->Objective() ? q->Objective()->ID : "?");
    // Compares pointers, not contents: the note appears only if the question holds the very object
    // kept in the task pool, and a copy with the same ID would not get it.
    if (resolved && q->Task() && state.tasks->Tasks()->Find(q->Task()->ID) == q->Task())
      line += " (the task pool's own record)";
    ctx.Detail(line);
  }
  state.questions = pool;

  // 2. The exam definition, written by the instructor's tool.
  const std::string definition = ctx.where + "sample_final_qvxm.xml";
  ctx.Step("Write an exam definition with a password");
  {
    // The definition ends with this block, so the exam loaded further down comes from the saved
    // file and not from this object.
    Exam def;
    def.ExamID = "FINAL-1";
    def.Title = "Final exam";
    def.Source = static_cast<int16_t>(ExamSources::Custom);
    def.Prefs()->TimeLimit = 40;
    def.Prefs()->RandomQuestionOrder = true;
    // Every question is presented (a summary counts only the first
    // RandomQuestionLimit questions of a shuffled attempt).
    def.Prefs()->RandomQuestionLimit = static_cast<int16_t>(pool->Questions()->Count());
    def.SetPassword(kPassword);
    // The exam gets clones, so the points and the remediation set next belong to this exam's
    // questions and not to the pool's, which are used again for both loads.
    for (const auto& q : *pool->Questions()) def.Questions()->Add(q->Clone(), q->ID);
    // Positions count from 1, so this is the third question, and the next line marks the second,
    // the one about bold text.
    def.Questions()->Item(3)->Points = 2;
    def.Questions()->Item(2)->Remediation = "Review the formatting lesson.";
    // Assigned to the first course and section of the catalogue, when there is one.
    if (state.courses && state.courses->Items()->Count() > 0) {
      auto course = state.courses->Items()->Item(1);
      auto assignment = std::make_shared<ExamAssignment>();
      assignment->CourseID = course->ID;
      // A course without sections is still assigned, with SectionID left as constructed.
      if (course->Sections()->Count() > 0) assignment->SectionID = course->Sections()->Item(1)->ID;
      def.ExamAssignments()->Add(assignment);
    }
    bool saved = def.Save(definition);
    ctx.Detail("Exam.Save(" + Quoted(definition) + ") = " + YesNo(saved) + ", password digest " +
               def.Prefs()->EncryptedPasswordProp());
    ctx.ShowRequests();
  }

  // 3. The player loads the definition against the pool.
  ctx.Step("Load the exam definition against the question pool");
  auto exam = std::make_shared<Exam>();
  ok = exam->Load(definition, pool);
  ctx.Detail(std::string("Exam.Load = ") + YesNo(ok) + ": " + Quoted(exam->Title) + ", ExamFileName " +
             exam->ExamFileName + ", " + IntText(exam->Questions()->Count()) + " questions, time limit " +
             IntText(exam->Prefs()->TimeLimit) + " min");
  ctx.ShowRequests();
  for (const auto& a : *exam->ExamAssignments())
    ctx.Detail("assigned to course " + a->CourseID + ", section " + a->SectionID + " (" + a->ExamFileName +
               ")");
  if (!ok) Raise(errc::kFileNotFound, "quorl demo", "the exam definition did not load: " + definition);

  ctx.Step("Check the exam password");
  ctx.Detail(std::string("password required: ") + YesNo(exam->Prefs()->ExamPWRequired));
  ctx.Detail(std::string("Exam.CheckPassword(\"guess\") = ") + YesNo(exam->CheckPassword("guess")));
  // The wrong guess above is only shown; this second check decides whether the attempt goes on.
  bool admitted = exam->CheckPassword(kPassword);
  ctx.Detail(std::string("Exam.CheckPassword(\"") + kPassword + "\") = " + YesNo(admitted));
  if (!admitted) Raise(kObjectError + 1, "quorl demo", "the exam password was refused");

  ctx.Step("Shuffle the questions (random question order is on)");
  // Has to come before the answers are recorded, because they are given out by position in the
  // shuffled order.
  if (exam->Prefs()->RandomQuestionOrder) exam->RandomizeQuestions();
  std::string order;
  for (const auto& q : *exam->Questions()) order += (order.empty() ? "" : " ") + q->ID;
  ctx.Detail("order: " + order);

  // 4. The student works; the player records the results.
  ctx.Step("Record the student's answers");
  exam->StudentID = kStudentID;
  exam->Started = true;
  int correct = 0;
  int position = 0;
  for (const auto& q : *exam->Questions()) {
    ++position;
    // Made-up results that follow the position and not the question. For five questions the
    // attempts are 2, 1, 2, 1, 2 and the correct flags 1, 1, 0, 1, 1, so whichever question lands
    // third is the wrong one.
    q->Attempts = static_cast<int16_t>(1 + position % 2);
    q->Correct = static_cast<int16_t>(position % 3 == 0 ? 0 : 1);
    correct += q->Correct;
  }
  // Four right out of five gives 100.0 * 4 / 5 = 80. Points play no part in this figure.
  exam->PctCorrect = 100.0 * correct / static_cast<double>(exam->Questions()->Count());
  exam->CurrentQuestion = static_cast<int16_t>(exam->Questions()->Count());
  exam->TimeExpired = 1520;
  exam->CompletionDate = "3/14/2026 10:42:00 AM";
  ShowQuestions(ctx, *exam, true);
  ctx.Detail("percentage correct " + DoubleText(exam->PctCorrect));

  const std::string attempt = ExamAttemptFileName(definition, kStudentID, 1);
  ctx.Step("Save the attempt under its attempt name");
  // Saved in a statement of its own, so that the ExamFileName shown on the next line is read after
  // the save.
  bool saved = exam->Save(attempt);
  ctx.Detail("Exam.Save(" + Quoted(attempt) + ") = " + YesNo(saved) + ", ExamFileName " + exam->ExamFileName);
  ctx.ShowRequests();

  ctx.Step("Read the attempt back");
  auto back = std::make_shared<Exam>();
  ok = back->Load(attempt, pool);
  ctx.Detail(std::string("Exam.Load = ") + YesNo(ok) + ": student " + back->StudentID + ", started " +
             YesNo(back->Started) + ", completed " + back->CompletionDate + ", " +
             DoubleText(back->PctCorrect) + "% correct, on question " + IntText(back->CurrentQuestion));
  ctx.ShowRequests();
  if (!ok) Raise(errc::kFileNotFound, "quorl demo", "the attempt did not load: " + attempt);
  // The same listing as before the save, now filled from the file, so the two can be compared line
  // by line.
  ShowQuestions(ctx, *back, true);
  ctx.Detail(
      std::string("attempt name is a student attempt: ") +
      YesNo(ExamNameMatchesType(back->ExamFileName, ExamTypes::Student)) +
      ", definition name is raw: " + YesNo(ExamNameMatchesType(ExamFileNameOf(definition), ExamTypes::Raw)));
  // Set only once the attempt has loaded. RunReporting takes the student ID from this exam and
  // reports it to the course server.
  state.exam = back;
}

}  // namespace quorl::demo
