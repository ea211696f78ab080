// ItemAnalysis: per-question, per-exam and per-objective statistics over
// each student's first attempt, read as the exam summary reads attempts.
//
// Every figure is computed from integer sums (counts of right answers, sums
// of scores and of their squares), so that the results are exact up to the
// final division and square root and hand-computed tables match them.
#include "quorl/assessment/item_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_map>

#include "assessment/item_analysis_access.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/settings.h"

namespace quorl {

namespace {

constexpr double kGroupShare = 0.27;  // the upper and lower groups of upperLower
constexpr double kTooEasy = 0.95;
constexpr double kTooHard = 0.05;
constexpr double kWeak = 0.2;

// A student's answer to a question.
constexpr int8_t kNotShown = -1;

// Whether `right` of `shown` reaches the share `mastery`; a share that equals
// it in decimal (4 of 5 against 0.8) masters, whatever the binary rounding.
bool Masters(int32_t right, int32_t shown, double mastery) {
  return static_cast<double>(right) >= mastery * shown - 1e-9;
}

std::string WithoutXml(const std::string& name) {
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
    return name.substr(0, name.size() - 4);
  return name;
}

// A student's total and 0/1 score on one question.
struct Scored {
  int32_t total;
  int32_t x;
};

// The proportion right in a group of weight `g` taken from the students in
// [first, last) (ordered so that the group starts at `first`): students are
// taken whole while they fit, and the students sharing the score at which
// the group fills up share the places left equally.
template <typename It>
double GroupFacility(It first, It last, double g) {
  double remaining = g;
  double right = 0;
  for (It it = first; it != last && remaining > 0;) {
    int32_t tied = 0, tied_right = 0;
    It end = it;
    for (; end != last && end->total == it->total; ++end) {
      ++tied;
      tied_right += end->x;
    }
    const double take = std::min<double>(tied, remaining);
    right += tied_right * (take / tied);
    remaining -= take;
    it = end;
  }
  return right / g;
}

}  // namespace

struct ItemAnalysis::Data {
  // The questions held, for the lighter read of attempts, and the item each
  // of them is.
  Exam::QuestionList known;
  std::unordered_map<const Question*, int> known_item;
  // Item positions by folded ID.
  std::unordered_map<std::string, int> item_of;
  // The students read, in order, each with an answer per item (kNotShown,
  // 0 or 1; items added after the student are not shown).
  struct Row {
    std::string id;
    std::vector<int8_t> answers;
  };
  std::vector<Row> rows;
  std::unordered_map<std::string, std::size_t> row_of;  // by folded ID
  // The items of each objective, in objective order.
  std::vector<std::vector<int>> objective_items;

  int8_t Answer(const Row& row, std::size_t item) const {
    return item < row.answers.size() ? row.answers[item] : kNotShown;
  }
};

ItemAnalysis::ItemAnalysis()
    : minStudents(static_cast<int32_t>(settings::AnalysisMinStudents())),
      mastery(settings::AnalysisMastery()),
      items_(std::make_shared<ItemList>()),
      objectives_(std::make_shared<ObjectiveList>()),
      data_(std::make_unique<Data>()) {}

ItemAnalysis::~ItemAnalysis() = default;

void ItemAnalysis::Clear() {
  exam.clear();
  Title.clear();
  attempts = students = questions = 0;
  mean = sd = kr20 = sem = std::nullopt;
  items_ = std::make_shared<ItemList>();
  objectives_ = std::make_shared<ObjectiveList>();
  data_ = std::make_unique<Data>();
}

void ItemAnalysis::AddQuestion(const Question& question) {
  const std::string key = FoldCase(question.ID);
  if (data_->item_of.count(key)) return;
  auto item = std::make_shared<QuestionAnalysis>();
  item->id = question.ID;
  item->objective = question.Objective();
  data_->item_of.emplace(key, static_cast<int>(items_->Count()));
  items_->Add(item, question.ID);
}

void ItemAnalysis::AddAttempt(const std::string& StudentID, Exam& attempt) {
  const std::string key = FoldCase(StudentID);
  if (data_->row_of.count(key))
    RaiseRuntime(errc::kDuplicateKey, "student " + StudentID, "ItemAnalysis.AddAttempt");
  auto shown_questions = attempt.Questions();
  long n = shown_questions->Count();
  if (attempt.Prefs()->RandomQuestionOrder) n = std::clamp<long>(attempt.Prefs()->RandomQuestionLimit, 0, n);
  Data::Row row{StudentID, {}};
  for (long i = 1; i <= n; ++i) {
    const auto& q = shown_questions->Item(i);
    if (!q) continue;
    AddQuestion(*q);
    const auto item = static_cast<std::size_t>(data_->item_of.at(FoldCase(q->ID)));
    if (row.answers.size() <= item) row.answers.resize(item + 1, kNotShown);
    row.answers[item] = q->Correct == 1 ? 1 : 0;
  }
  data_->row_of.emplace(key, data_->rows.size());
  data_->rows.push_back(std::move(row));
}

void ItemAnalysis::Analyze() {
  Data& d = *data_;
  const std::size_t k = static_cast<std::size_t>(items_->Count());
  const std::size_t rows = d.rows.size();
  questions = static_cast<int32_t>(k);
  attempts = static_cast<int32_t>(rows);

  std::vector<int32_t> shown(rows, 0), total(rows, 0);
  for (std::size_t s = 0; s < rows; ++s) {
    for (std::size_t i = 0; i < k; ++i) {
      const int8_t a = d.Answer(d.rows[s], i);
      if (a == kNotShown) continue;
      ++shown[s];
      total[s] += a;
    }
  }
  // Students by number right, lowest first; the groups of upperLower are
  // taken from either end.
  std::vector<std::size_t> by_total(rows);
  for (std::size_t s = 0; s < rows; ++s) by_total[s] = s;
  std::stable_sort(by_total.begin(), by_total.end(),
                   [&](std::size_t a, std::size_t b) { return total[a] < total[b]; });

  std::vector<Scored> scored;
  std::vector<int32_t> rest;
  for (std::size_t i = 0; i < k; ++i) {
    QuestionAnalysis& item = *items_->Item(static_cast<long>(i + 1));
    scored.clear();
    for (std::size_t s : by_total) {
      const int8_t a = d.Answer(d.rows[s], i);
      if (a != kNotShown) scored.push_back({total[s], a});
    }
    const int64_t n = static_cast<int64_t>(scored.size());
    item.attempts = static_cast<int32_t>(n);
    item.facility = item.sd = item.discrimination = item.upperLower = item.efficiency = std::nullopt;
    item.flags.clear();
    if (n < std::max<int64_t>(minStudents, 1)) {
      item.flags.push_back("few-students");
      continue;
    }
    int64_t c = 0, sum_r = 0, sum_r2 = 0, sum_xr = 0;
    rest.clear();
    for (const Scored& sc : scored) {
      const int64_t r = sc.total - sc.x;
      c += sc.x;
      sum_r += r;
      sum_r2 += r * r;
      sum_xr += sc.x * r;
      rest.push_back(static_cast<int32_t>(r));
    }
    const double p = static_cast<double>(c) / static_cast<double>(n);
    item.facility = p;
    if (n >= 2) item.sd = std::sqrt(static_cast<double>(c * (n - c)) / static_cast<double>(n * (n - 1)));
    // Pearson's r from the exact integer sums: n*Sxr / sqrt(n*Sxx * n*Srr).
    const int64_t nsxr = n * sum_xr - c * sum_r;
    const int64_t nsxx = n * c - c * c;
    const int64_t nsrr = n * sum_r2 - sum_r * sum_r;
    if (nsxx > 0 && nsrr > 0)
      item.discrimination =
          static_cast<double>(nsxr) / std::sqrt(static_cast<double>(nsxx) * static_cast<double>(nsrr));
    const double g = kGroupShare * static_cast<double>(n);
    item.upperLower =
        GroupFacility(scored.rbegin(), scored.rend(), g) - GroupFacility(scored.begin(), scored.end(), g);
    // The largest covariance this many right answers allow: the right
    // answers go to the c highest rest scores (which of several equal ones
    // does not change the sum).
    if (c > 0 && c < n) {
      std::nth_element(rest.begin(), rest.begin() + (n - c), rest.end());
      int64_t top = 0;
      for (auto it = rest.begin() + (n - c); it != rest.end(); ++it) top += *it;
      const int64_t nmax = n * top - c * sum_r;
      if (nmax > 0) item.efficiency = 100.0 * static_cast<double>(nsxr) / static_cast<double>(nmax);
    }
    if (p >= kTooEasy) item.flags.push_back("too-easy");
    if (p <= kTooHard) item.flags.push_back("too-hard");
    if (item.discrimination && *item.discrimination < kWeak) item.flags.push_back("weak");
    if (item.discrimination && *item.discrimination < 0) item.flags.push_back("negative");
  }

  // The exam's figures over the students shown every question.
  std::vector<int64_t> right_of(k, 0);
  int64_t n_shown = 0, sum_t = 0, sum_t2 = 0;
  for (std::size_t s = 0; s < rows; ++s) {
    if (static_cast<std::size_t>(shown[s]) != k) continue;
    ++n_shown;
    sum_t += total[s];
    sum_t2 += static_cast<int64_t>(total[s]) * total[s];
    for (std::size_t i = 0; i < k; ++i) right_of[i] += d.Answer(d.rows[s], i);
  }
  students = static_cast<int32_t>(n_shown);
  mean = sd = kr20 = sem = std::nullopt;
  if (n_shown >= std::max<int64_t>(minStudents, 1)) {
    mean = static_cast<double>(sum_t) / static_cast<double>(n_shown);
    const int64_t nss = n_shown * sum_t2 - sum_t * sum_t;  // n_shown^2 times the variance over n_shown
    if (n_shown >= 2) sd = std::sqrt(static_cast<double>(nss) / static_cast<double>(n_shown * (n_shown - 1)));
    if (k >= 2 && nss > 0) {
      int64_t npq = 0;  // n_shown^2 times the sum of the item variances over n_shown
      for (std::size_t i = 0; i < k; ++i) npq += right_of[i] * (n_shown - right_of[i]);
      const double kk = static_cast<double>(k);
      kr20 = kk / (kk - 1) * (1 - static_cast<double>(npq) / static_cast<double>(nss));
      if (sd) sem = *sd * std::sqrt(1 - *kr20);
    }
  }

  // Objectives, in the order of their first question.
  objectives_ = std::make_shared<ObjectiveList>();
  d.objective_items.clear();
  std::unordered_map<std::string, std::size_t> objective_of;
  for (std::size_t i = 0; i < k; ++i) {
    const auto& item = items_->Item(static_cast<long>(i + 1));
    if (!item->objective || item->objective->ID.empty()) continue;
    auto [it, added] = objective_of.emplace(FoldCase(item->objective->ID), d.objective_items.size());
    if (added) {
      auto o = std::make_shared<ObjectiveAnalysis>();
      o->id = item->objective->ID;
      o->objective = item->objective;
      objectives_->Add(o, o->id);
      d.objective_items.emplace_back();
    }
    d.objective_items[it->second].push_back(static_cast<int>(i));
  }
  for (std::size_t o = 0; o < d.objective_items.size(); ++o) {
    ObjectiveAnalysis& objective = *objectives_->Item(static_cast<long>(o + 1));
    const std::vector<int>& its = d.objective_items[o];
    objective.questions = static_cast<int32_t>(its.size());
    double sum = 0;
    int with = 0;
    for (int i : its) {
      const auto& f = items_->Item(static_cast<long>(i) + 1)->facility;
      if (!f) continue;
      sum += *f;
      ++with;
    }
    objective.facility = with ? std::optional<double>(sum / with) : std::nullopt;
    objective.students = objective.mastered = 0;
    for (const Data::Row& row : d.rows) {
      int32_t o_shown = 0, o_right = 0;
      for (int i : its) {
        const int8_t a = d.Answer(row, static_cast<std::size_t>(i));
        if (a == kNotShown) continue;
        ++o_shown;
        o_right += a;
      }
      if (o_shown == 0) continue;
      ++objective.students;
      if (Masters(o_right, o_shown, mastery)) ++objective.mastered;
    }
  }
}

std::vector<StudentScore> ItemAnalysis::Scores() const {
  std::vector<StudentScore> scores;
  scores.reserve(data_->rows.size());
  for (const Data::Row& row : data_->rows) {
    StudentScore s{row.id, 0, 0};
    for (std::size_t i = 0; i < static_cast<std::size_t>(items_->Count()); ++i) {
      const int8_t a = data_->Answer(row, i);
      if (a == kNotShown) continue;
      ++s.shown;
      s.right += a;
    }
    scores.push_back(std::move(s));
  }
  return scores;
}

bool ItemAnalysis::HasStudent(const std::string& StudentID) const {
  return data_->row_of.count(FoldCase(StudentID)) > 0;
}

std::vector<ReviewItem> ItemAnalysis::Review(const std::string& StudentID) const {
  std::vector<ReviewItem> review;
  auto found = data_->row_of.find(FoldCase(StudentID));
  if (found == data_->row_of.end()) return review;
  const Data::Row& row = data_->rows[found->second];
  for (std::size_t o = 0; o < data_->objective_items.size(); ++o) {
    int32_t o_shown = 0, o_right = 0;
    for (int i : data_->objective_items[o]) {
      const int8_t a = data_->Answer(row, static_cast<std::size_t>(i));
      if (a == kNotShown) continue;
      ++o_shown;
      o_right += a;
    }
    if (o_shown == 0 || Masters(o_right, o_shown, mastery)) continue;
    const ObjectiveAnalysis& objective = *objectives_->Item(static_cast<long>(o + 1));
    const auto references = objective.objective->References();
    if (references->Count() == 0) {
      review.push_back({objective.id, std::nullopt, std::nullopt});
      continue;
    }
    for (const auto& reference : *references) {
      ReviewItem line{objective.id, std::nullopt, std::nullopt};
      if (reference) {
        if (const auto book = reference->TextBook()) line.book = book->Title.empty() ? book->ID : book->Title;
        line.pages = reference->RefText;
      }
      review.push_back(std::move(line));
    }
  }
  return review;
}

bool ItemAnalysis::Load(const std::string& studentsFilename, const Variant& theQuestionPool,
                        const Variant& courseCollection, const std::string& CourseID,
                        const std::string& SectionID, const std::string& inExamID) {
  Clear();
  const std::string exam_name = WithoutXml(inExamID);
  Students roster;
  if (!roster.LoadWithFilter(studentsFilename, courseCollection, CourseID, SectionID, "")) return false;
  Exam definition;
  if (!definition.Load(exam_name + ".xml", theQuestionPool)) return false;
  Access::Read(
      *this, definition, Access::StudentsOf(*roster.Items(), CourseID, SectionID), exam_name,
      [&theQuestionPool](const std::string& name, Exam& attempt, assessment::AttemptResults& results) {
        return results.Load(attempt, name, theQuestionPool);
      });
  exam = inExamID;
  return true;
}

StudentCollection ItemAnalysis::Access::StudentsOf(const StudentCollection& roster,
                                                   const std::string& CourseID,
                                                   const std::string& SectionID) {
  StudentCollection students;
  for (const auto& s : roster) {
    if (!s) continue;
    if (!CourseID.empty() && !EqualsIgnoreCase(s->Course(), CourseID)) continue;
    if (!SectionID.empty() && !EqualsIgnoreCase(s->Section(), SectionID)) continue;
    students.Add(s);
  }
  return students;
}

void ItemAnalysis::Access::Read(ItemAnalysis& analysis, Exam& definition, const StudentCollection& students,
                                const std::string& examName, const AttemptLoader& load) {
  analysis.Clear();
  analysis.Title = definition.Title;
  Data& d = *analysis.data_;
  // Each question held is also known to the lighter read, so that an attempt
  // referring to it builds nothing.
  auto hold = [&](const std::shared_ptr<Question>& q) {
    analysis.AddQuestion(*q);
    const int item = d.item_of.at(FoldCase(q->ID));
    if (d.known.TryAdd(q, q->ID)) d.known_item.emplace(q.get(), item);
    return item;
  };
  for (const auto& q : *definition.Questions())
    if (q) hold(q);
  ForEachShownAttempt(
      d.known, students, examName, 1, load, [&](const Student& student, ShownQuestions shown) {
        const std::string key = FoldCase(student.StudentID());
        if (d.row_of.count(key)) return;
        Data::Row row{student.StudentID(), {}};
        for (const assessment::TakenQuestion& t : shown) {
          auto known = t.known ? d.known_item.find(t.question.get()) : d.known_item.end();
          const auto item =
              static_cast<std::size_t>(known != d.known_item.end() ? known->second : hold(t.question));
          if (row.answers.size() <= item) row.answers.resize(item + 1, kNotShown);
          row.answers[item] = t.correct == 1 ? 1 : 0;
        }
        d.row_of.emplace(key, d.rows.size());
        d.rows.push_back(std::move(row));
      });
  analysis.Analyze();
}

}  // namespace quorl
