// The command line itself: help wrapped to 80 columns, and typos caught
// before parsing with the nearest command or option offered.
#include <algorithm>
#include <iostream>
#include <regex>
#include <sstream>

#include "cli.h"

namespace quorl::tool {

namespace {

constexpr std::size_t kColumns = 80;

class Formatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* opt) const override {
    std::string opts = CLI::Formatter::make_option_opts(opt);
    // A set of allowed values is listed by the description; the type line
    // keeps only its label when the set would pass the column.
    if (opts.size() + 30 > kColumns) opts = std::regex_replace(opts, std::regex(":\\{[^}]*\\}"), "");
    return opts;
  }
  std::string make_option_desc(const CLI::Option* opt) const override {
    return Wrap(opt->get_description(), kColumns - get_column_width());
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    std::stringstream out;
    CLI::detail::format_help(out, sub->get_display_name(true),
                             Wrap(sub->get_description(), kColumns - get_column_width()), get_column_width());
    return out.str();
  }
  std::string make_description(const CLI::App* app) const override {
    std::string text = CLI::Formatter::make_description(app);
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out += Wrap(line, kColumns) + "\n";
    return out;
  }
};

// The names a word may be meant as: the commands of `app`.
std::vector<std::string> CommandNames(CLI::App& app) {
  std::vector<std::string> names;
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) names.push_back(sub->get_name());
  return names;
}

// The option names of `app` as typed: "--name" and "-n".
std::vector<std::string> OptionNames(CLI::App& app) {
  std::vector<std::string> names;
  for (CLI::Option* opt : app.get_options([](CLI::Option*) { return true; })) {
    for (const std::string& l : opt->get_lnames()) names.push_back("--" + l);
    for (const std::string& s : opt->get_snames()) names.push_back("-" + s);
  }
  return names;
}

// The candidates nearest to `word`, when near enough to be a typo.
std::vector<std::string> Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string bare =
      word.substr(word.find_first_not_of('-') == std::string::npos ? 0 : word.find_first_not_of('-'));
  const std::size_t limit = bare.size() <= 3 ? 1 : 2;
  std::size_t best = limit + 1;
  std::vector<std::string> nearest;
  for (const std::string& c : candidates) {
    std::size_t d = EditDistance(word, c);
    // A prefix of exactly the candidate's name is nearer than any typo.
    if (bare.size() >= 3 && c.size() > word.size() && c.compare(0, word.size(), word) == 0)
      d = std::min<std::size_t>(d, 1);
    if (d < best) {
      best = d;
      nearest.clear();
    }
    if (d == best && std::find(nearest.begin(), nearest.end(), c) == nearest.end()) nearest.push_back(c);
  }
  return nearest;
}

std::string Suggestion(const std::vector<std::string>& nearest) {
  if (nearest.empty()) return "";
  std::string text = " Did you mean ";
  for (std::size_t i = 0; i < nearest.size(); ++i)
    text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + ("'" + nearest[i] + "'");
  return text + "?";
}

// "quorl roster" for the roster group, "quorl" for the tool itself.
std::string CommandPath(const CLI::App* app) {
  std::string path;
  for (; app; app = app->get_parent()) path = app->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

bool IsOptionWord(const std::string& w) {
  return w.size() >= 2 && w[0] == '-' &&
         (std::isalpha(static_cast<unsigned char>(w[1])) ||
          (w[1] == '-' && w.size() > 2 && std::isalpha(static_cast<unsigned char>(w[2]))));
}

}  // namespace

std::shared_ptr<CLI::Formatter> WrappingFormatter() { return std::make_shared<Formatter>(); }

std::string Wrap(const std::string& text, std::size_t width, std::size_t indent) {
  std::string out, line;
  std::istringstream words(text);
  auto flush = [&] {
    if (!out.empty()) out += "\n" + std::string(indent, ' ');
    out += line;
    line.clear();
  };
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > width) flush();
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) flush();
  return out;
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

bool CheckWords(CLI::App& app, int argc, char** argv) {
  CLI::App* cur = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string w = argv[i];
    if (w == "--") return true;
    const bool group = !CommandNames(*cur).empty();
    if (IsOptionWord(w)) {
      const std::string name = w.substr(0, w.find('='));
      if (name.size() > 2 && name[1] != '-') continue;  // short flags run together: the parser judges them
      if (CLI::Option* opt = cur->get_option_no_throw(name)) {
        if (opt->get_type_size() != 0 && name == w) ++i;  // its value follows
        continue;
      }
      std::cerr << "quorl: '" << name << "' is not an option of '" << CommandPath(cur) << "'."
                << Suggestion(Nearest(name, OptionNames(*cur))) << " See '" << CommandPath(cur)
                << " --help'.\n";
      return false;
    }
    if (!group) continue;  // an argument of the command chosen
    CLI::App* sub = nullptr;
    for (CLI::App* s : cur->get_subcommands([](CLI::App*) { return true; }))
      if (s->check_name(w)) sub = s;
    if (sub) {
      cur = sub;
      continue;
    }
    const std::string what = cur == &app ? "a command" : "a '" + CommandPath(cur) + "' command";
    std::cerr << "quorl: '" << w << "' is not " << what << "." << Suggestion(Nearest(w, CommandNames(*cur)))
              << " See '" << CommandPath(cur) << " --help'.\n";
    return false;
  }
  return true;
}

}  // namespace quorl::tool
