// quorl::ItemAnalysis is what one exam's results say beyond the exam
// summary's counts: for each question how easy it was and how well it told
// the stronger students from the weaker, how reliable the exam is as a whole,
// how the class did on each objective the questions test, and, for each
// student, the objectives to review with their textbook references.
//
// It reads the attempts as the exam summary reads them (each roster
// student's first attempt, beside the exam definition, locally or on the
// object server, only the questions the student was shown), scoring a
// question right when its Correct is exactly 1. A question a student was not
// shown is left out for that student: it counts neither as right nor wrong.
//
// The statistics (n is the number of students a figure is taken over; every
// standard deviation divides by n - 1):
//   per question, over the students who were shown it:
//     attempts        how many students were shown it
//     facility        proportion right, 0..1
//     sd              standard deviation of the question's 0/1 score
//     discrimination  Pearson correlation of the question's score with the
//                     rest score (the student's number right on the other
//                     questions the student was shown)
//     upperLower      facility in the upper 27 % of students by number right
//                     minus facility in the lower 27 %. Each group weighs
//                     exactly 0.27 n students: students are taken from the
//                     top (bottom) down (up) by number right, and the
//                     students who share the score at which the group fills
//                     up share the places left equally (each counts as
//                     places left / students with that score), so tied
//                     students are never split by the order they were read.
//     efficiency      discriminative efficiency, in percent: the covariance
//                     of the question's score with the rest score over the
//                     largest covariance its facility allows (the same number
//                     of right answers given to the students with the highest
//                     rest scores)
//     flags           "too-easy" (facility >= 0.95), "too-hard" (<= 0.05),
//                     "weak" (discrimination < 0.2), "negative"
//                     (discrimination < 0: check the answer key),
//                     "few-students" (fewer than minStudents students: every
//                     statistic of the question is withheld)
//   per exam, over the students who were shown every question (`students`):
//     mean, sd        of the raw score (number right)
//     kr20            k/(k-1) * (1 - sum of item variances / variance of the
//                     raw score), all variances over n: Cronbach's alpha for
//                     0/1 items
//     sem             sd * sqrt(1 - kr20), the standard error of measurement
//   per objective (the objective of each question; a question without one
//   belongs to none):
//     questions       its questions
//     facility        the mean facility of those of its questions that have
//                     one
//     mastered        students who got at least `mastery` of the questions
//                     of it they were shown right (of `students`, those shown
//                     at least one)
// A statistic that is withheld or undefined (a correlation where every
// student scored alike, kr20 of fewer than two questions) is std::nullopt.
// The exam's figures are withheld too while `students` is below minStudents.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorl/assessment/exam.h"
#include "quorl/assessment/question.h"
#include "quorl/curriculum/objective.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

// The statistics of one question.
class QUORL_EXPORT QuestionAnalysis : public Object {
 public:
  const char* ClassName() const override { return "QuestionAnalysis"; }

  std::string id;  // the question's ID
  // The objective the question tests; null when none.
  std::shared_ptr<quorl::Objective> objective;
  int32_t attempts = 0;
  std::optional<double> facility;
  std::optional<double> sd;
  std::optional<double> discrimination;
  std::optional<double> upperLower;
  std::optional<double> efficiency;  // percent
  // In the order too-easy, too-hard, weak, negative, few-students.
  std::vector<std::string> flags;
};

// The class's results on one objective.
class QUORL_EXPORT ObjectiveAnalysis : public Object {
 public:
  const char* ClassName() const override { return "ObjectiveAnalysis"; }

  std::string id;  // the objective's ID
  // The objective itself, as the questions hold it (its references give the
  // review lists).
  std::shared_ptr<quorl::Objective> objective;
  int32_t questions = 0;
  std::optional<double> facility;
  int32_t mastered = 0;
  // Students shown at least one of its questions: those `mastered` counts
  // among.
  int32_t students = 0;
};

// One line of a student's review list: an objective not mastered and one of
// its textbook references. An objective without references gives one line
// whose book and pages are std::nullopt.
struct ReviewItem {
  std::string objective;             // the objective's ID
  std::optional<std::string> book;   // the textbook's title, or its ID when it has none
  std::optional<std::string> pages;  // where in it (the reference's text)
};

// One student's score: the questions shown and how many were right.
struct StudentScore {
  std::string StudentID;
  int32_t shown = 0;
  int32_t right = 0;
};

class QUORL_EXPORT ItemAnalysis : public Object {
 public:
  using ItemList = Collection<std::shared_ptr<QuestionAnalysis>>;
  using ObjectiveList = Collection<std::shared_ptr<ObjectiveAnalysis>>;

  // minStudents and mastery start from the settings analysis.min_students
  // and analysis.mastery.
  ItemAnalysis();
  ~ItemAnalysis() override;
  ItemAnalysis(const ItemAnalysis&) = delete;
  ItemAnalysis& operator=(const ItemAnalysis&) = delete;
  const char* ClassName() const override { return "ItemAnalysis"; }

  // The exam analysed, as given to Load.
  std::string exam;
  // The exam definition's title.
  std::string Title;
  int32_t minStudents = 10;  // fewer students: a question's statistics are withheld
  double mastery = 0.8;      // the share right that masters an objective

  // Students whose attempt was read (ItemAnalysis counts them all; the
  // exam's figures use `students` of them).
  int32_t attempts = 0;
  // Students who were shown every question.
  int32_t students = 0;
  int32_t questions = 0;
  std::optional<double> mean;
  std::optional<double> sd;
  std::optional<double> kr20;
  std::optional<double> sem;

  // One per question, in the exam definition's order, then any question met
  // only in attempts in the order first met; each under its ID (case
  // ignored). Never null.
  std::shared_ptr<ItemList> items() const { return items_; }
  // One per objective, in the order its first question comes; each under its
  // ID (case ignored). Never null.
  std::shared_ptr<ObjectiveList> objectives() const { return objectives_; }

  // Analyses the first attempts at `inExamID` (an exam definition, local path
  // or object URL, with or without its final ".xml") of the students of the
  // roster `studentsFilename` whose course and section equal CourseID and
  // SectionID (each only when not empty; letter case ignored; on the object
  // server the roster is filtered by the server too). The definition and
  // each attempt `<definition>_<StudentID>_01.xml` are loaded against
  // `theQuestionPool` (a QuestionPool loaded against Objectives, for the
  // objectives and their references, or Variant::Null()); students without
  // a readable attempt are left out. Empties the analysis first. False,
  // leaving it empty, when the roster or the definition does not load.
  // Raises what the loads raise.
  bool Load(const std::string& studentsFilename, const Variant& theQuestionPool,
            const Variant& courseCollection, const std::string& CourseID, const std::string& SectionID,
            const std::string& inExamID);

  // Building an analysis by hand (Load does the same): questions first, in
  // order, then attempts, then Analyze.
  //
  // Adds a question (its ID and objective); a question already held is left
  // as it is.
  void AddQuestion(const Question& question);
  // Adds one student's attempt: the questions shown (all of the attempt's
  // Questions, or the first Prefs()->RandomQuestionLimit when
  // Prefs()->RandomQuestionOrder), each right when its Correct is exactly 1;
  // a question not held yet is added. Raises the duplicate-key error (457)
  // when the student was added before.
  void AddAttempt(const std::string& StudentID, Exam& attempt);
  // Computes every statistic from the questions and attempts added.
  void Analyze();
  // Forgets every question, attempt and statistic (settings stay).
  void Clear();

  // Each student read, in the order added, with the raw score.
  std::vector<StudentScore> Scores() const;
  // The review list of a student: for each objective, in order, of which the
  // student was shown questions and got less than `mastery` of them right,
  // one line per textbook reference. Empty for a student not read.
  std::vector<ReviewItem> Review(const std::string& StudentID) const;
  // Whether the student's attempt was read.
  bool HasStudent(const std::string& StudentID) const;

  // The reading and statistics; defined with the library's sources.
  struct Access;

 private:
  struct Data;
  std::shared_ptr<ItemList> items_;
  std::shared_ptr<ObjectiveList> objectives_;
  std::unique_ptr<Data> data_;
};

}  // namespace quorl
