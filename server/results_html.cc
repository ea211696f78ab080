/*
 * Builds the HTML of the results pages as strings: a list of exams, and one exam's item analysis
 * with plots, tables and a glossary. ListingPage and ExamPage both start from Head, append their
 * parts in reading order and end with kFoot. ExamPage also calls the three plot functions, which
 * return inline SVG made from a Frame of margins and a few element helpers. Names and titles pass
 * through Escape where they join the markup, and those that go into a URL pass through Segment
 * first. The statistics arrive finished in an ItemAnalysis; nothing is kept between calls.
 */
#include "server/results_html.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "frame/hex_text.h"
#include "quorl/curriculum/objective.h"
#include "quorl/frame/convert.h"

namespace quorl::server::html {

namespace {

// Colours on white, chosen for contrast: text 16:1, secondary text 7:1,
// links and marks over 6:1, the zone tints light enough for dark text.
constexpr const char* kStyle = R"css(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; font: 16px/1.5 system-ui, "DejaVu Sans", sans-serif; color: #1b1b1b; background: #fff; }
a { color: #0b57a4; }
a:focus-visible, button:focus-visible, input:focus-visible, .scroll:focus-visible { outline: 3px solid #0b57a4; outline-offset: 2px; }
.bar { background: #f2f4f7; border-bottom: 1px solid #c9ced6; padding: .5rem 1rem; }
main { max-width: 72rem; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.6rem; margin: .5rem 0 1rem; }
h1 .sub { display: block; font-size: 1rem; font-weight: normal; color: #4a4a4a; }
h2 { font-size: 1.25rem; margin: 2rem 0 .75rem; border-bottom: 1px solid #c9ced6; }
.filter fieldset { border: 1px solid #c9ced6; padding: .5rem 1rem 1rem; display: flex; flex-wrap: wrap; gap: .5rem 1rem; align-items: end; }
.filter label { display: block; font-size: .9rem; }
.filter input { font: inherit; padding: .25rem .4rem; border: 1px solid #6b6b6b; width: 10rem; }
.filter button { font: inherit; padding: .3rem 1rem; border: 1px solid #0b57a4; background: #0b57a4; color: #fff; }
.figures { display: grid; grid-template-columns: repeat(auto-fill, minmax(13rem, 1fr)); gap: .75rem; margin: 0; }
.figures div { border: 1px solid #c9ced6; padding: .5rem .75rem; }
.figures dt { font-size: .9rem; color: #4a4a4a; }
.figures dd { margin: 0; font-size: 1.5rem; font-variant-numeric: tabular-nums; }
.figures dd.note { font-size: .85rem; color: #4a4a4a; }
.plots { display: grid; grid-template-columns: repeat(auto-fit, minmax(min(100%, 28rem), 1fr)); gap: 1.5rem; }
figure { margin: 0; }
figcaption { font-size: .9rem; color: #4a4a4a; }
svg { width: 100%; height: auto; display: block; }
svg text { font: 12px system-ui, "DejaVu Sans", sans-serif; fill: #1b1b1b; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; font-variant-numeric: tabular-nums; }
caption { text-align: left; color: #4a4a4a; padding: .25rem 0; }
th, td { padding: .3rem .6rem; border-bottom: 1px solid #dde1e6; text-align: left; vertical-align: top; }
thead th { border-bottom: 2px solid #6b6b6b; }
.num { text-align: right; }
.flag { display: inline-block; padding: 0 .4rem; margin: 0 .2rem .1rem 0; border: 1px solid #6b6b6b; border-radius: .3rem; font-size: .85rem; white-space: nowrap; }
.flag-negative { background: #f6cfcc; }
.flag-weak { background: #fbe6b8; }
.flag-too-easy, .flag-too-hard { background: #e3e3e3; }
.flag-few-students { background: #fff; border-style: dashed; }
.sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
.meanings dt { font-weight: bold; }
.meanings dd { margin: 0 0 .5rem 1.5rem; }
footer { max-width: 72rem; margin: 2rem auto; padding: 0 1rem; color: #4a4a4a; font-size: .85rem; }
@media (max-width: 40rem) {
  body { font-size: 15px; }
  main { padding: .5rem; }
  .figures { grid-template-columns: 1fr 1fr; }
  .figures dd { font-size: 1.2rem; }
}
@media print {
  body { font-size: 10pt; }
  .bar, .filter, .downloads { display: none; }
  main { max-width: none; padding: 0; }
  a { color: inherit; text-decoration: none; }
  .scroll { overflow: visible; }
  h2 { break-after: avoid; }
  figure, tr, .figures div { break-inside: avoid; }
  .plots { grid-template-columns: 1fr 1fr; }
}
)css";

// Returns everything up to and including the opened body; the caller adds the content and then
// kFoot, which closes what is opened here. The title is escaped here, so callers pass it raw. The
// style is inlined and the icon is an empty data URL, so showing the page takes no further
// request. The referrer policy matters because the page's own URL can carry LoginKey and
// LoginValue, which a followed link would otherwise be able to pass on.
std::string Head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n<link rel=\"icon\" href=\"data:,\">\n<title>" +
         Escape(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
}

constexpr const char* kFoot =
    "<footer>Made by the Quorl object server from the stored attempts.</footer>\n</body>\n</html>\n";

// A path segment of a link: every byte outside RFC 3986's unreserved set
// percent-encoded.
std::string Segment(std::string_view text) {
  // Carried::Query uses this for names and values too, which works because '&', '=' and '+' are
  // outside the kept set and get encoded. The parameter is an unsigned char because isalnum is
  // undefined for negative values.
  return frame::PercentEncode(text, [](unsigned char c) {
    return !(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~');
  });
}

// The format must take exactly one double. A result longer than 63 characters is cut off rather
// than written past the buffer. The decimal point follows the C locale in force, and the SVG
// coordinates made from this text need it to be a '.'.
std::string Format(double value, const char* format) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// A number of the page: `decimals` places, or a dash read as "withheld".
std::string Shown(const std::optional<double>& value, int decimals = 3) {
  // The dash is hidden from screen readers, which get the word in the visually hidden span
  // instead. The result of this function is markup, so it must not go through Escape afterwards.
  if (!value) return "<span aria-hidden=\"true\">&#8212;</span><span class=\"sr\">withheld</span>";
  // Only a value of 1 selects one decimal place; any other gives three. For example -0.25 is
  // formatted as "-0.250" and then gets the entity in place of its hyphen.
  std::string text = Format(*value, decimals == 1 ? "%.1f" : "%.3f");
  if (text[0] == '-') text = "&#8722;" + text.substr(1);  // a true minus sign
  return text;
}

// A coordinate of a plot.
std::string C(double v) { return Format(v, "%.1f"); }

// The explanation of each flag, in the order ItemAnalysis gives them.
struct FlagMeaning {
  const char* flag;
  const char* meaning;
};
// The thresholds quoted in these texts are also written as numbers in the zones of
// FacilityDiscrimination, so a change has to be made in both places. ExamPage inserts flag and
// meaning without escaping, so both must be valid HTML as they stand.
constexpr FlagMeaning kFlags[] = {
    {"too-easy", "facility 0.95 or more: nearly everyone got it right, so it tells students apart little."},
    {"too-hard",
     "facility 0.05 or less: nearly nobody got it right; check that it was taught and that the key is "
     "right."},
    {"weak",
     "discrimination below 0.2: the stronger students got it right hardly more often than the weaker."},
    {"negative",
     "discrimination below 0: the weaker students did better on it than the stronger; check the answer key."},
    {"few-students",
     "too few students for its statistics (setting analysis.min_students): they are withheld."},
};

// The flag's own name ends the class name, and kStyle picks the tint by it. A flag without a rule
// there still gets the plain outlined box of the class "flag". An empty list leaves the table cell
// empty.
std::string Flags(const std::vector<std::string>& flags) {
  std::string out;
  for (const std::string& f : flags)
    out += "<span class=\"flag flag-" + Escape(f) + "\">" + Escape(f) + "</span>";
  return out;
}

// Grid lines and labels of an axis tick.
struct Frame {
  // All in viewBox units. The last four are margins, not positions: with a width of 640, left 52
  // and right 16, PlotWidth is 572 and the plot's right edge lies at 624.
  double width, height, left, right, top, bottom;
  double PlotWidth() const { return width - left - right; }
  double PlotHeight() const { return height - top - bottom; }
};

// Opens the svg element only; the caller closes it. The title and desc get ids derived from `id`,
// and aria-labelledby points at both so that a screen reader speaks them for the whole image.
// Several plots share one page, so each needs an `id` of its own.
std::string SvgOpen(const Frame& f, const std::string& id, const std::string& title,
                    const std::string& desc) {
  return "<svg role=\"img\" viewBox=\"0 0 " + C(f.width) + " " + C(f.height) + "\" aria-labelledby=\"" + id +
         "-title " + id + "-desc\" xmlns=\"http://www.w3.org/2000/svg\" id=\"" + id + "\">\n<title id=\"" +
         id + "-title\">" + Escape(title) + "</title>\n<desc id=\"" + id + "-desc\">" + Escape(desc) +
         "</desc>\n";
}

// The text is escaped here, but `extra` is inserted as it is and must begin with a space, since it
// follows the closing quote of the last attribute. y is the baseline, not the middle, which is why
// callers add 4 to centre a label on a line or row.
std::string Text(double x, double y, const std::string& text, const char* anchor = "middle",
                 const std::string& extra = "") {
  return "<text x=\"" + C(x) + "\" y=\"" + C(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
         Escape(text) + "</text>\n";
}

// The stroke width goes through the same rounding as the coordinates, so a width of 0.75 is
// written as 0.8.
std::string Line(double x1, double y1, double x2, double y2, const char* colour, double width = 1) {
  return "<line x1=\"" + C(x1) + "\" y1=\"" + C(y1) + "\" x2=\"" + C(x2) + "\" y2=\"" + C(y2) +
         "\" stroke=\"" + colour + "\" stroke-width=\"" + C(width) + "\"/>\n";
}

// The tag is left unfinished: `attributes` must close it, with "/>" for a plain rectangle, or with
// ">", a title element and the end tag for one with a tooltip. Sizes below zero are raised to 0
// because SVG does not allow negative ones.
std::string Rect(double x, double y, double w, double h, const std::string& attributes) {
  return "<rect x=\"" + C(x) + "\" y=\"" + C(y) + "\" width=\"" + C(std::max(0.0, w)) + "\" height=\"" +
         C(std::max(0.0, h)) + "\" " + attributes;
}

// 100.0 makes the division a floating-point one: 2 of 3 is 66.67 and shows as "67%". With a whole
// of 0 there is no share to give, and the dash also avoids dividing by zero.
std::string Percent(int part, int whole) {
  return whole > 0 ? IntText(static_cast<int32_t>(std::lround(100.0 * part / whole))) + "%" : "-";
}

}  // namespace

// Both kinds of quotes are replaced as well, so the result fits element text and attribute values
// quoted either way. Other bytes pass unchanged, so UTF-8 text survives. Apply it once, at the
// point of insertion: a second pass would turn "&amp;" into "&amp;amp;" and the reader would see
// the entity.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The '?' is part of the result, and nothing carried gives "", so callers append it straight to a
// path. CourseID "A 1" and SectionID "2" give "?CourseID=A%201&SectionID=2". The separators are
// bare ampersands, so the whole still needs Escape before it goes into an href.
std::string Carried::Query() const {
  std::string query;
  for (const auto& [name, value] : params) {
    query += query.empty() ? '?' : '&';
    query += Segment(name) + "=" + Segment(value);
  }
  return query;
}

std::string ListingPage(const std::vector<ListedExam>& exams, const Carried& carried) {
  std::string page = Head("Exam results - Quorl");
  page += "<main id=\"main\">\n<h1>Exam results</h1>\n";
  if (exams.empty()) {
    page += "<p>No exam definition (a document whose name ends in <code>_qvxm.xml</code>) is stored.</p>\n";
  } else {
    // The scroll box can take the keyboard focus, so that a table wider than the window can be
    // scrolled without a mouse; its accessible name is the table's caption.
    page +=
        "<div class=\"scroll\" role=\"region\" aria-labelledby=\"cap-exams\" tabindex=\"0\">\n<table>\n"
        "<caption id=\"cap-exams\">The exams stored on this server; each links to its item "
        "analysis.</caption>\n"
        "<thead><tr><th scope=\"col\">Exam</th><th scope=\"col\">Document</th>"
        "<th scope=\"col\" class=\"num\">Attempts stored</th></tr></thead>\n<tbody>\n";
    const std::string query = Escape(carried.Query());
    for (const ListedExam& e : exams) {
      // The link is relative and so stays in the folder the listing was served from. The order of
      // the two calls matters: Segment encodes the name for the URL, then Escape prepares that URL
      // for the attribute. An exam without a title is shown under its document name.
      page += "<tr><th scope=\"row\"><a href=\"" + Escape(Segment(e.name)) + query + "\">" +
              Escape(e.title.empty() ? e.name : e.title) + "</a></th><td>" + Escape(e.name) +
              "</td><td class=\"num\">" + IntText(e.attempts) + "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n</div>\n";
  }
  page += "</main>\n";
  return page + kFoot;
}

// Counts the students at each number of questions right, from 0 to k, so there are k + 1 bars. The
// grid is written before the bars because SVG paints in document order and the bars must cover the
// lines.
std::string ScoreHistogram(const ItemAnalysis& analysis) {
  // A negative count is taken as 0, so the vector below has at least one element and max_element
  // has something to point at.
  const int k = std::max(0, static_cast<int>(analysis.questions));
  std::vector<int> counts(static_cast<std::size_t>(k) + 1, 0);
  // A student shown fewer questions could not have reached k, so that score is not comparable and
  // is left out. The range test on `right` keeps the index inside the vector.
  for (const StudentScore& s : analysis.Scores())
    if (s.shown == k && s.right >= 0 && s.right <= k) ++counts[static_cast<std::size_t>(s.right)];
  // With nobody counted `most` is still 1, so `top` is never 0 and can be divided by. The step
  // aims at about five intervals and `top` is the first multiple of it that reaches `most`: for 7
  // students the step is 2 and the top 8, for 12 they are 3 and 12.
  const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
  const int step = std::max(1, static_cast<int>(std::ceil(most / 5.0)));
  const int top = step * static_cast<int>(std::ceil(static_cast<double>(most) / step));

  const Frame f{640, 290, 52, 16, 16, 52};
  const double w = f.PlotWidth(), h = f.PlotHeight(), bottom = f.top + h;
  std::string desc = "Bar chart of the " + IntText(analysis.students) +
                     " students shown every question by how many of the " + IntText(k) +
                     " questions they got right.";
  // Every bar's figure is also put in the description, so the chart can be followed without seeing
  // it.
  for (int i = 0; i <= k; ++i)
    desc += (i ? ", " : " ") + IntText(i) + " right: " + IntText(counts[static_cast<std::size_t>(i)]);
  std::string svg = SvgOpen(f, "plot-scores", "Score distribution", desc + ".");
  for (int v = 0; v <= top; v += step) {
    // SVG's y grows downwards, so heights are subtracted from the bottom edge; v equal to `top`
    // lands exactly on f.top.
    const double y = bottom - h * v / top;
    svg += Line(f.left, y, f.left + w, y, v == 0 ? "#6b6b6b" : "#dde1e6");
    svg += Text(f.left - 6, y + 4, IntText(v), "end");
  }
  // The gap is a fifth of a bar's slot, but at most 4 units, so narrow bars are not swallowed by
  // it. With 10 bars a slot is 57.2 wide and the gap 4; with 100 bars they are 5.72 and 1.1.
  const double bw = w / (k + 1), gap = std::min(4.0, bw * 0.2);
  // Thins the labels out to about 14. For k = 40 it is ceil(41 / 14) = 3, giving 0, 3 and so on to
  // 39; the test for i == k below then adds the last score, 40.
  const int every = std::max(1, static_cast<int>(std::ceil((k + 1) / 14.0)));
  for (int i = 0; i <= k; ++i) {
    const int count = counts[static_cast<std::size_t>(i)];
    const double bh = h * count / top, x = f.left + i * bw;
    svg +=
        Rect(x + gap / 2, bottom - bh, bw - gap, bh,
             "class=\"mark\" data-score=\"" + IntText(i) + "\" fill=\"#1f5fa8\"><title>" + IntText(i) +
                 " right: " + IntText(count) + (count == 1 ? " student" : " students") + "</title></rect>\n");
    if (i % every == 0 || i == k) svg += Text(x + bw / 2, bottom + 16, IntText(i));
  }
  svg += Text(f.left + w / 2, f.height - 8, "Questions right");
  svg +=
      Text(14, f.top + h / 2, "Students", "middle", " transform=\"rotate(-90 14 " + C(f.top + h / 2) + ")\"");
  if (analysis.students == 0)
    svg += Text(f.left + w / 2, f.top + h / 2, "No student was shown every question");
  return svg + "</svg>\n";
}

// The marks are collected in `points` before the svg is opened, because the description at its
// start needs their number and figures. They are appended at the very end so that they are painted
// over the zones and grid lines.
std::string FacilityDiscrimination(const ItemAnalysis& analysis) {
  const Frame f{640, 420, 56, 16, 16, 52};
  const double w = f.PlotWidth(), h = f.PlotHeight();
  auto x_of = [&](double facility) { return f.left + w * std::clamp(facility, 0.0, 1.0); };
  // Maps 1 to the top edge, 0 to the middle and -1 to the bottom. The plot is 352 high, so 0.2
  // lands at 16 + 352 * 0.8 / 2 = 156.8. Clamping here and in x_of keeps an outlying value on the
  // edge instead of outside the plot.
  auto y_of = [&](double d) { return f.top + h * (1 - std::clamp(d, -1.0, 1.0)) / 2; };

  int marks = 0;
  std::string points, list;
  // With more than 20 questions the ids would crowd each other, so they are then found only in the
  // tooltips and the description.
  const bool labelled = analysis.items()->Count() <= 20;
  for (const auto& q : *analysis.items()) {
    // A question whose facility is withheld has no place on the x axis. It is not counted either,
    // so the number in the description can be smaller than the number of questions in the exam.
    if (!q->facility) continue;
    ++marks;
    // A question everyone scored alike on has no discrimination: a hollow
    // mark on the zero line.
    const bool undefined = !q->discrimination;
    const double x = x_of(*q->facility), y = y_of(q->discrimination.value_or(0));
    const std::string label = q->id + ": facility " + Format(*q->facility, "%.3f") + ", discrimination " +
                              (undefined ? std::string("undefined") : Format(*q->discrimination, "%.3f"));
    points += "<circle class=\"mark\" data-question=\"" + Escape(q->id) + "\" cx=\"" + C(x) + "\" cy=\"" +
              C(y) +
              (undefined ? "\" r=\"4.5\" fill=\"#fff\" stroke=\"#1f5fa8\" stroke-width=\"2\"><title>"
                         : "\" r=\"5\" fill=\"#1f5fa8\" stroke=\"#fff\" stroke-width=\"1.5\"><title>") +
              Escape(label) + "</title></circle>\n";
    if (labelled) points += Text(x + 7, y - 6, q->id, "start");
    list += (list.empty() ? " " : "; ") + label;
  }
  std::string svg =
      SvgOpen(f, "plot-items", "Facility against discrimination",
              "Scatter plot of " + IntText(marks) +
                  " questions: facility (share right, 0 to 1) across, discrimination (-1 to 1) up, a hollow "
                  "mark on the "
                  "zero line where it is undefined. "
                  "Shaded: discrimination below 0 (negative) and below 0.2 (weak), facility at most 0.05 "
                  "(too hard) and at least 0.95 (too easy)." +
                  list + (list.empty() ? "" : "."));
  // The flag zones, under everything else.
  svg += Rect(f.left, y_of(0), w, y_of(-1) - y_of(0), "fill=\"#f6cfcc\"/>\n");
  // The bands meet at 0 without overlapping. Each height is the y of the lower value minus the y
  // of the higher one, because y grows downwards; the other way round would be negative and Rect
  // would make it 0.
  svg += Rect(f.left, y_of(0.2), w, y_of(0) - y_of(0.2), "fill=\"#fbe6b8\"/>\n");
  // These two columns cross the bands already drawn, and their partial opacity lets the tint
  // beneath still show.
  svg += Rect(f.left, f.top, x_of(0.05) - f.left, h, "fill=\"#d9d9d9\" fill-opacity=\"0.8\"/>\n");
  svg += Rect(x_of(0.95), f.top, x_of(1) - x_of(0.95), h, "fill=\"#d9d9d9\" fill-opacity=\"0.8\"/>\n");
  svg += Text(f.left + w / 2, y_of(-1) - 8, "negative: check the answer key");
  svg += Text(x_of(0.94), y_of(0.1) + 4, "weak", "end");
  const double mid = f.top + h / 4;
  // The centre of rotation repeats the text's own x and y, so the label turns in place. With any
  // other centre it would swing away from its zone.
  svg += Text(x_of(0.025) + 4, mid, "too hard", "middle",
              " transform=\"rotate(-90 " + C(x_of(0.025) + 4) + " " + C(mid) + ")\"");
  svg += Text(x_of(0.975) + 4, mid, "too easy", "middle",
              " transform=\"rotate(-90 " + C(x_of(0.975) + 4) + " " + C(mid) + ")\"");
  for (double v : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}) {
    svg += Line(x_of(v), f.top, x_of(v), f.top + h, "#c9ced6", 0.75);
    svg += Text(x_of(v), f.top + h + 16, Format(v, "%.1f"));
  }
  // 0.2 breaks the even spacing on purpose of the zones: it is the upper edge of the weak band, so
  // its line marks that limit.
  for (double v : {-1.0, -0.5, 0.0, 0.2, 0.5, 1.0}) {
    svg += Line(f.left, y_of(v), f.left + w, y_of(v), v == 0 ? "#6b6b6b" : "#c9ced6", v == 0 ? 1.25 : 0.75);
    // The minus sign is the character itself and not the entity that Shown uses, because Text
    // escapes its input and would print an entity literally. The value is negated first so that no
    // hyphen is left beside it.
    svg += Text(f.left - 6, y_of(v) + 4, v < 0 ? "\u2212" + Format(-v, "%.1f") : Format(v, "%.1f"), "end");
  }
  svg += Text(f.left + w / 2, f.height - 8, "Facility (share right)");
  svg += Text(14, f.top + h / 2, "Discrimination", "middle",
              " transform=\"rotate(-90 14 " + C(f.top + h / 2) + ")\"");
  if (marks == 0) svg += Text(f.left + w / 2, f.top + h / 4, "No question has its figures yet");
  return svg + points + "</svg>\n";
}

// Draws one horizontal bar per objective, in the order of objectives(), with its length on a fixed
// scale of 0 to 100%. The full figures stand beside each bar, so an objective nobody mastered
// still has a readable row.
std::string ObjectiveMastery(const ItemAnalysis& analysis) {
  const int n = static_cast<int>(analysis.objectives()->Count());
  const double row = 30;
  // The height follows the number of rows: 5 objectives give 40 + 150 + 24 = 214. One row is kept
  // when there are none, which leaves room for the message. The wide side margins hold the ids on
  // the left and the counts on the right.
  const Frame f{640, 40 + row * std::max(1, n) + 24, 132, 120, 16, 40};
  const double w = f.PlotWidth();
  std::string desc = "Bar chart of the share of students who mastered each objective (at least " +
                     Format(100 * analysis.mastery, "%.0f") + "% of its questions right).";
  for (const auto& o : *analysis.objectives())
    desc += " " + o->id + ": " + IntText(o->mastered) + " of " + IntText(o->students) + ".";
  std::string svg = SvgOpen(f, "plot-objectives", "Objective mastery", desc);
  // Taken from the rows themselves and not from PlotHeight, which comes out 8 units larger, so the
  // grid lines end exactly under the last row.
  const double bottom = f.top + row * std::max(1, n);
  for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    svg += Line(f.left + w * v, f.top, f.left + w * v, bottom, v == 0 ? "#6b6b6b" : "#dde1e6");
    svg += Text(f.left + w * v, bottom + 16, Format(100 * v, "%.0f") + "%");
  }
  int i = 0;
  for (const auto& o : *analysis.objectives()) {
    const double y = f.top + row * i++;
    // An objective with no students gets a bar of length 0 instead of a division by zero. The cast
    // is needed because both counts would otherwise divide as integers and lose the fraction.
    const double share = o->students > 0 ? static_cast<double>(o->mastered) / o->students : 0;
    std::string name = o->id;
    if (name.size() > 18) name = name.substr(0, 17) + "\u2026";
    svg += Text(f.left - 8, y + row / 2 + 4, name, "end");
    // The tooltip gives the id in full even where the row's label is shortened. The objective
    // pointer may be null, so it is tested before its Label is read.
    const std::string label =
        o->id + (o->objective && !o->objective->Label.empty() ? " (" + o->objective->Label + ")" : "") +
        ": " + IntText(o->mastered) + " of " + IntText(o->students) + " students mastered it";
    // Rect inserts its attributes as they are, so the id and the label are escaped here.
    svg += Rect(f.left, y + 6, w * share, row - 12,
                "class=\"mark\" data-objective=\"" + Escape(o->id) + "\" fill=\"#1f5fa8\"><title>" +
                    Escape(label) + "</title></rect>\n");
    svg += Text(
        f.left + w + 8, y + row / 2 + 4,
        IntText(o->mastered) + " of " + IntText(o->students) + " (" + Percent(o->mastered, o->students) + ")",
        "start");
  }
  if (n == 0) svg += Text(f.left + w / 2, f.top + row / 2 + 4, "No question of this exam names an objective");
  svg += Text(f.left + w / 2, f.height - 8, "Students who mastered the objective");
  return svg + "</svg>\n";
}

// Joins the parts in reading order: way back, filter form, downloads, key figures, plots, the two
// tables and the glossary. exam, course and section are expected raw, and exam without an
// extension, since ".xml", ".csv" and ".json" are added to it here.
std::string ExamPage(const ItemAnalysis& analysis, const std::string& exam, const std::string& course,
                     const std::string& section, const Carried& carried) {
  const std::string name = analysis.Title.empty() ? exam : analysis.Title;
  const std::string query = Escape(carried.Query());
  // A relative link to this same page, used as the form's action and as the stem of the downloads:
  // "mid 1" gives "mid%201" and "mid%201.csv".
  const std::string self = Escape(Segment(exam));
  std::string page = Head("Results: " + name + " - Quorl");
  page += "<header class=\"bar\"><nav aria-label=\"Results\"><a href=\"./" + query +
          "\">All exams</a></nav></header>\n<main id=\"main\">\n";
  page += "<h1>" + Escape(name) + "<span class=\"sub\">Item analysis of " + Escape(exam) + ".xml" +
          (course.empty() ? "" : ", course " + Escape(course)) +
          (section.empty() ? "" : ", section " + Escape(section)) + "</span></h1>\n";

  page += "<form class=\"filter\" method=\"get\" action=\"" + self +
          "\">\n<fieldset><legend>Students of</legend>\n"
          "<div><label for=\"course\">Course</label><input id=\"course\" name=\"CourseID\" value=\"" +
          Escape(course) +
          "\"></div>\n<div><label for=\"section\">Section</label><input id=\"section\" name=\"SectionID\" "
          "value=\"" +
          Escape(section) + "\"></div>\n";
  // Submitting a GET form replaces the query of its action with the form's own fields, so the
  // login pair must travel as hidden inputs or the next page would arrive without it. The other
  // carried parameters are left out; a CourseID or SectionID repeated here would be sent twice.
  for (const auto& [key, value] : carried.params)
    if (key == "LoginKey" || key == "LoginValue")
      page += "<input type=\"hidden\" name=\"" + Escape(key) + "\" value=\"" + Escape(value) + "\">\n";
  page += "<div><button type=\"submit\">Show</button></div>\n</fieldset>\n</form>\n";
  page += "<p class=\"downloads\">The same figures as data: <a href=\"" + self + ".csv" + query +
          "\" download>CSV, one row per question</a> &#183; <a href=\"" + self + ".json" + query +
          "\">JSON</a></p>\n";

  const int k = analysis.questions;
  page +=
      "<section aria-labelledby=\"h-exam\">\n<h2 id=\"h-exam\">The exam as a whole</h2>\n<dl "
      "class=\"figures\">\n";
  // Inserts its arguments as markup, since Shown already returns HTML; escaping them would print
  // its entities and spans as text. The calls below pass only fixed texts and formatted numbers.
  // It appends to `page` directly, so the order of the calls is the order on the page.
  auto figure = [&](const std::string& term, const std::string& value, const std::string& note) {
    page += "<div><dt>" + term + "</dt><dd>" + value + "</dd>" +
            (note.empty() ? "" : "<dd class=\"note\">" + note + "</dd>") + "</div>\n";
  };
  figure("Students", IntText(analysis.students),
         "shown every question, of " + IntText(analysis.attempts) + " first attempts read");
  figure("Questions", IntText(k), "");
  figure("Mean score", Shown(analysis.mean), "questions right, of " + IntText(k));
  figure("Standard deviation", Shown(analysis.sd), "of the score");
  figure("Reliability (KR-20)", Shown(analysis.kr20), "0.7 or more: the score can be relied on");
  figure("Standard error of measurement", Shown(analysis.sem), "questions right either way");
  page += "</dl>\n</section>\n";

  page += "<section aria-labelledby=\"h-plots\">\n<h2 id=\"h-plots\">Plots</h2>\n<div class=\"plots\">\n";
  page += "<figure>\n" + ScoreHistogram(analysis) +
          "<figcaption>How many students got each number of questions right.</figcaption>\n</figure>\n";
  page += "<figure>\n" + FacilityDiscrimination(analysis) +
          "<figcaption>Each dot is a question. Good questions sit in the white area: neither nearly always "
          "nor nearly "
          "never right, and answered right more often by the stronger students.</figcaption>\n</figure>\n";
  page += "<figure>\n" + ObjectiveMastery(analysis) +
          "<figcaption>For each objective, the share of its students who got at least " +
          Format(100 * analysis.mastery, "%.0f") + "% of its questions right.</figcaption>\n</figure>\n";
  page += "</div>\n</section>\n";

  page +=
      "<section aria-labelledby=\"h-questions\">\n<h2 id=\"h-questions\">Questions</h2>\n"
      "<div class=\"scroll\" role=\"region\" aria-labelledby=\"cap-questions\" tabindex=\"0\">\n"
      "<table id=\"questions\">\n<caption id=\"cap-questions\">One row per question, in the exam's "
      "order.</caption>\n"
      "<thead><tr><th scope=\"col\">Question</th><th scope=\"col\">Objective</th>"
      "<th scope=\"col\" class=\"num\">Attempts</th><th scope=\"col\" class=\"num\">Facility</th>"
      "<th scope=\"col\" class=\"num\">SD</th><th scope=\"col\" class=\"num\">Discrimination</th>"
      "<th scope=\"col\" class=\"num\">Upper&#8722;lower</th><th scope=\"col\" class=\"num\">Efficiency "
      "%</th>"
      "<th scope=\"col\">Flags</th></tr></thead>\n<tbody>\n";
  // A question without an objective has a null pointer and gets an empty cell. The flags explain
  // themselves in the glossary below, and withheld figures keep their column through the dash from
  // Shown.
  for (const auto& q : *analysis.items()) {
    page += "<tr><th scope=\"row\">" + Escape(q->id) + "</th><td>" +
            Escape(q->objective ? q->objective->ID : "") + "</td><td class=\"num\">" + IntText(q->attempts) +
            "</td><td class=\"num\">" + Shown(q->facility) + "</td><td class=\"num\">" + Shown(q->sd) +
            "</td><td class=\"num\">" + Shown(q->discrimination) + "</td><td class=\"num\">" +
            Shown(q->upperLower) + "</td><td class=\"num\">" + Shown(q->efficiency, 1) + "</td><td>" +
            Flags(q->flags) + "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n</section>\n";

  page += "<section aria-labelledby=\"h-objectives\">\n<h2 id=\"h-objectives\">Objectives</h2>\n";
  // The same condition makes ObjectiveMastery print its message, so the plot and this section
  // agree when there is nothing to list.
  if (analysis.objectives()->Count() == 0) {
    page += "<p>No question of this exam names an objective.</p>\n";
  } else {
    page +=
        "<div class=\"scroll\" role=\"region\" aria-labelledby=\"cap-objectives\" tabindex=\"0\">\n"
        "<table id=\"objectives\">\n<caption id=\"cap-objectives\">One row per objective the questions test."
        "</caption>\n<thead><tr><th scope=\"col\">Objective</th><th scope=\"col\">Label</th>"
        "<th scope=\"col\" class=\"num\">Questions</th><th scope=\"col\" class=\"num\">Facility</th>"
        "<th scope=\"col\" class=\"num\">Mastered</th></tr></thead>\n<tbody>\n";
    // The rows follow the same sequence as the bars of the plot, because both walk objectives().
    for (const auto& o : *analysis.objectives()) {
      page += "<tr><th scope=\"row\">" + Escape(o->id) + "</th><td>" +
              Escape(o->objective ? o->objective->Label : "") + "</td><td class=\"num\">" +
              IntText(o->questions) + "</td><td class=\"num\">" + Shown(o->facility) +
              "</td><td class=\"num\">" + IntText(o->mastered) + " of " + IntText(o->students) +
              "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n</div>\n";
  }
  page += "</section>\n";

  page +=
      "<section aria-labelledby=\"h-meanings\">\n<h2 id=\"h-meanings\">What the figures mean</h2>\n"
      "<dl class=\"meanings\">\n"
      "<dt>Facility</dt><dd>The share of the students shown a question who got it right, 0 to 1.</dd>\n"
      "<dt>Discrimination</dt><dd>How well the question tells the stronger students from the weaker: the "
      "correlation of its score with the score on the other questions, &#8722;1 to 1.</dd>\n"
      "<dt>Upper&#8722;lower</dt><dd>Facility among the top 27% of students minus facility among the bottom "
      "27%.</dd>\n"
      "<dt>Efficiency</dt><dd>Discrimination as a percentage of the largest its facility allows.</dd>\n"
      "<dt>KR-20</dt><dd>The exam's reliability: how consistently its questions measure the same skill, up "
      "to "
      "1.</dd>\n"
      "<dt>SEM</dt><dd>The standard error of measurement: about two in three students' true scores lie "
      "within "
      "this many questions of their score.</dd>\n";
  // Taken from the one table of flags, so a flag added there appears in the glossary without a
  // change here. The first literal is made a std::string because two character pointers cannot be
  // added.
  for (const FlagMeaning& m : kFlags)
    page += std::string("<dt><span class=\"flag flag-") + m.flag + "\">" + m.flag + "</span></dt><dd>" +
            m.meaning + "</dd>\n";
  page += "</dl>\n</section>\n</main>\n";
  return page + kFoot;
}

}  // namespace quorl::server::html
