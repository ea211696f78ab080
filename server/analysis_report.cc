/*
 * Turns a computed item analysis into JSON or CSV text without calculating any statistics itself.
 * The JSON form holds the totals, the questions, the objectives and, on request, one student's
 * review list; the CSV forms are two separate tables, one of questions and one of review items. A
 * missing value becomes null in JSON and an empty field in CSV.
 */
#include "server/analysis_report.h"

#include <optional>

#include "quorl/frame/convert.h"

namespace quorl::server {

namespace {

nlohmann::json Number(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json Text(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// A CSV field: quoted when it holds a comma, a quote or a line break, with
// quotes doubled.
std::string Field(const std::string& text) {
  // Text without special characters is returned unquoted. Otherwise, say "a" and b, with its
  // quotes and a comma as in "a", b, gives """a"", b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string Field(const std::optional<double>& value) { return value ? DoubleText(*value) : std::string(); }

// Joins the fields as they are, so text that may hold a comma must go through Field first. Rows
// end in CRLF, the usual CSV line ending.
std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += fields[i];
  }
  return line + "\r\n";
}

// The separator depends on out being non-empty, so the first word gets no leading space and an
// empty list gives "".
std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

nlohmann::json AnalysisJson(const ItemAnalysis& analysis, const std::string& exam,
                            const std::string* student) {
  // Made an array explicitly: a default json value is null, and an analysis without questions
  // would then show null instead of [].
  nlohmann::json items = nlohmann::json::array();
  for (const auto& q : *analysis.items()) {
    items.push_back({{"id", q->id},
                     {"attempts", q->attempts},
                     {"facility", Number(q->facility)},
                     {"sd", Number(q->sd)},
                     {"discrimination", Number(q->discrimination)},
                     {"upperLower", Number(q->upperLower)},
                     {"efficiency", Number(q->efficiency)},
                     {"flags", q->flags}});
  }
  nlohmann::json objectives = nlohmann::json::array();
  for (const auto& o : *analysis.objectives()) {
    objectives.push_back({{"id", o->id},
                          {"questions", o->questions},
                          {"facility", Number(o->facility)},
                          {"mastered", o->mastered}});
  }
  nlohmann::json doc = {{"exam", exam},
                        {"students", analysis.students},
                        {"questions", analysis.questions},
                        {"mean", Number(analysis.mean)},
                        {"sd", Number(analysis.sd)},
                        {"kr20", Number(analysis.kr20)},
                        {"sem", Number(analysis.sem)},
                        {"items", items},
                        {"objectives", objectives}};
  // A null student leaves the "review" key out altogether, while a student with nothing to review
  // gets an empty array, so a reader can tell the two apart.
  if (student) {
    nlohmann::json review = nlohmann::json::array();
    for (const ReviewItem& r : analysis.Review(*student))
      review.push_back({{"objective", r.objective}, {"book", Text(r.book)}, {"pages", Text(r.pages)}});
    doc["review"] = review;
  }
  return doc;
}

std::string AnalysisJsonText(const ItemAnalysis& analysis, const std::string& exam,
                             const std::string* student) {
  // dump throws when a string is not valid UTF-8, so such an id or exam name gives an exception
  // and no text.
  return AnalysisJson(analysis, exam, student).dump(2) + "\n";
}

std::string AnalysisCsv(const ItemAnalysis& analysis) {
  std::string csv = Line({"id", "objective", "attempts", "facility", "sd", "discrimination", "upperLower",
                          "efficiency", "flags"});
  for (const auto& q : *analysis.items()) {
    // The fields must follow the order of the header row above. A question without an objective
    // gets an empty second column, which keeps the later ones in place.
    csv += Line({Field(q->id), Field(q->objective ? q->objective->ID : std::string()), IntText(q->attempts),
                 Field(q->facility), Field(q->sd), Field(q->discrimination), Field(q->upperLower),
                 Field(q->efficiency), Field(Joined(q->flags))});
  }
  return csv;
}

// A missing book and an empty one both come out as an empty field here; the JSON form keeps them
// apart as null and "".
std::string ReviewCsv(const std::vector<ReviewItem>& review) {
  std::string csv = Line({"objective", "book", "pages"});
  for (const ReviewItem& r : review)
    csv += Line({Field(r.objective), Field(r.book.value_or("")), Field(r.pages.value_or(""))});
  return csv;
}

}  // namespace quorl::server
