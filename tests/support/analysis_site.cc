/*
 * Turns a table of answer rows into a folder of XML documents. One loop over the questions builds
 * the pool and the exam definition together; a second loop over the rows writes each attempt and
 * adds its student to the roster. The two fixed students come last. All text is joined without
 * escaping, so ids and objectives must be valid XML text as they stand.
 */
#include "support/analysis_site.h"

#include <fstream>

namespace {

void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Student(const std::string& id, const std::string& section) {
  return "<student><id>" + id + "</id><name><first>F</first><last>L" + id +
         "</last></name><classRef>C1</classRef><sectionRef>" + section + "</sectionRef><username>u" + id +
         "</username></student>";
}

// The index counts from 0 and the id from 1, so i = 0 gives Q1. Any answer other than '1' is
// written as wrong.
std::string QuestionRef(std::size_t i, char answer) {
  return "<questionRef correct=\"" + std::string(answer == '1' ? "1" : "0") +
         "\" attempts=\"1\" points=\"1\">Q" + std::to_string(i + 1) + "</questionRef>";
}

}  // namespace

void WriteAnalysisSite(const std::filesystem::path& dir, const std::vector<SiteRow>& rows,
                       const std::vector<std::string>& objective_of) {
  Write(dir / "textbooks.xml",
        "<textBookList><textBook><id>TB1</id><title>Word Basics</title></textBook>"
        "<textBook><id>TB2</id></textBook></textBookList>");
  Write(dir / "objectives.xml",
        "<objectiveList><objective><id>O1</id><objectiveLabel>Edit "
        "text</objectiveLabel><referenceList><reference>"
        "<textBookRef>TB1</textBookRef><referenceText>12-15</referenceText></reference></referenceList></"
        "objective>"
        "<objective><id>O2</id><objectiveLabel>Format pages</objectiveLabel></objective></objectiveList>");
  // The first row sets the number of questions, so the rows should be equally long; without rows
  // the objectives set it.
  const std::size_t k = rows.empty() ? objective_of.size() : rows.front().answers.size();
  std::string pool = "<questionPool>", definition = "<exam><title>Final exam</title>";
  for (std::size_t i = 0; i < k; ++i) {
    const std::string id = "Q" + std::to_string(i + 1);
    pool += "<question><id>" + id + "</id><text>Question " + std::to_string(i + 1) + "</text>";
    // The list may be shorter than k, and an empty entry also leaves its question without an
    // objective.
    if (i < objective_of.size() && !objective_of[i].empty())
      pool += "<objectiveRef>" + objective_of[i] + "</objectiveRef>";
    pool += "</question>";
    definition += "<questionRef>" + id + "</questionRef>";
  }
  Write(dir / "questionpool.xml", pool + "</questionPool>");
  Write(dir / "final_qvxm.xml", definition + "</exam>");

  std::string roster = "<students>";
  for (const SiteRow& row : rows) {
    roster += Student(row.student, "A");
    // For the answers "1-0", shown gets Q1 and Q3, hidden gets Q2 and limit becomes 2, so the
    // attempt lists Q1, Q3, Q2.
    std::string shown, hidden;
    int limit = 0;
    for (std::size_t i = 0; i < row.answers.size(); ++i) {
      if (row.answers[i] == '-') {
        hidden += QuestionRef(i, '0');
      } else {
        shown += QuestionRef(i, row.answers[i]);
        ++limit;
      }
    }
    std::string pref = "<pref>";
    // A row that shows every question keeps an empty pref element, with no random order and no
    // limit.
    if (!hidden.empty())
      pref += "<randomQuestions limit=\"" + std::to_string(limit) + "\">true</randomQuestions>";
    Write(dir / ("final_qvxm_" + row.student + "_01.xml"), "<exam><title>Final exam</title>" + pref +
                                                               "</pref><studentID>" + row.student +
                                                               "</studentID>" + shown + hidden + "</exam>");
  }
  roster += Student("sX", "B") + Student("sY", "A");
  Write(dir / "roster.xml", roster + "</students>");
  // Shared by sX's first attempt and the last row's second one.
  std::string wrong = "<exam><title>Final exam</title>";
  for (std::size_t i = 0; i < k; ++i) wrong += QuestionRef(i, '0');
  Write(dir / "final_qvxm_sX_01.xml", wrong + "</exam>");
  // A later attempt, which no analysis reads.
  if (!rows.empty()) Write(dir / ("final_qvxm_" + rows.back().student + "_02.xml"), wrong + "</exam>");
}
