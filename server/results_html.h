// The HTML of the results pages (results_pages.cc): the exam listing and the
// page of one exam's item analysis, with its plots drawn as inline SVG.
// Every text from a document goes through Escape; each page is one
// self-contained document (lang, title, an inline stylesheet with a print
// and a narrow-screen form, no script, nothing else to fetch).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/assessment/item_analysis.h"

namespace quorl::server::html {

// `text` safe as HTML element content and as a quoted attribute value:
// & < > " ' as character references.
std::string Escape(std::string_view text);

// The query parameters that the links of a page carry along, in order.
struct Carried {
  std::vector<std::pair<std::string, std::string>> params;
  // "?name=value&..." percent-encoded, or "" without parameters; not yet
  // escaped for HTML.
  std::string Query() const;
};

// An exam definition as the listing shows it.
struct ListedExam {
  std::string name;   // without ".xml"
  std::string title;  // empty when it has none
  int attempts = 0;   // attempt documents stored for it
};

std::string ListingPage(const std::vector<ListedExam>& exams, const Carried& carried);

// The page of `analysis` of exam `exam` (without ".xml"), for the roster's
// students of `course` and `section` (each "" for all).
std::string ExamPage(const ItemAnalysis& analysis, const std::string& exam, const std::string& course,
                     const std::string& section, const Carried& carried);

// The plots, each an <svg role="img"> with <title> and <desc>; their marks
// (class "mark") are one per score from 0 to the number of questions, one
// per question with a facility (not withheld), and one per
// objective.
std::string ScoreHistogram(const ItemAnalysis& analysis);
std::string FacilityDiscrimination(const ItemAnalysis& analysis);
std::string ObjectiveMastery(const ItemAnalysis& analysis);

}  // namespace quorl::server::html
