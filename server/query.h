// A request target as the pages read it: its path, its raw query and the
// page (the path's last segment), and the query's decoded parameters.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quorl::server {

struct Target {
  std::string path;   // "/app/LoadLorvixObject.asp"
  std::string query;  // the raw text after the first '?', or ""
  std::string page;   // "LoadLorvixObject.asp"
  // The last folder of the path with its '/' ("app/"), or "" for a page at
  // the root: the name a section of pages is registered under.
  std::string folder;
};

// Splits the raw request target "/app/Page.asp?a=1".
Target SplitTarget(std::string_view target);

// The pairs of a raw query ("a=1&b=x%20y&flag"), %XX-decoded (a '+' stays a
// '+'), in order; a part without '=' has an empty value, empty parts are
// skipped.
std::multimap<std::string, std::string> ParseQuery(std::string_view query);

}  // namespace quorl::server
