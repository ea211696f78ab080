// An ItemAnalysis as data for others: the JSON document and the CSV table
// that the `quorl analysis` command prints and the results pages serve, made
// in one place so that both give the same bytes for the same analysis, and
// the names under which a site keeps the documents an analysis reads.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quorl/assessment/item_analysis.h"

namespace quorl::server {

// The documents of a site (a data folder or an object server location)
// that an analysis reads besides the exam and its attempts.
inline constexpr const char* kSiteRoster = "roster.xml";
inline constexpr const char* kSiteTextBooks = "textbooks.xml";
inline constexpr const char* kSiteObjectives = "objectives.xml";
inline constexpr const char* kSitePool = "questionpool.xml";

// {"exam", "students", "questions", "mean", "sd", "kr20", "sem", "items",
// "objectives"} and, when `student` is not null, "review". Numbers as they
// are computed (unrounded); a withheld statistic is null; a review line
// without a textbook reference has null book and pages.
nlohmann::json AnalysisJson(const ItemAnalysis& analysis, const std::string& exam,
                            const std::string* student = nullptr);

// AnalysisJson as `quorl analysis --json` prints it: indented by two
// spaces, ended by a line break.
std::string AnalysisJsonText(const ItemAnalysis& analysis, const std::string& exam,
                             const std::string* student = nullptr);

// One row per question under the header
// id,objective,attempts,facility,sd,discrimination,upperLower,efficiency,flags
// (numbers in their shortest exact text, a withheld one empty, flags
// separated by spaces), each line ended by CRLF.
std::string AnalysisCsv(const ItemAnalysis& analysis);
// The review list of a student under the header objective,book,pages.
std::string ReviewCsv(const std::vector<ReviewItem>& review);

}  // namespace quorl::server
