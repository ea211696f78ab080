/*
 * Cuts a raw request target into path, query, page and folder, and a raw query into name and value
 * pairs. Queries are split before they are decoded, so an encoded '&' or '=' stays part of its
 * value; the path's parts stay encoded.
 */
#include "server/query.h"

#include "frame/hex_text.h"

namespace quorl::server {

Target SplitTarget(std::string_view target) {
  const std::size_t qmark = target.find('?');
  Target out;
  out.path = std::string(target.substr(0, qmark));
  if (qmark != std::string_view::npos) out.query = std::string(target.substr(qmark + 1));
  const std::size_t slash = out.path.rfind('/');
  // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the page.
  out.page = out.path.substr(slash + 1);
  // For "/app/x.asp" slash is 4 and before is 0, so folder is "app/"; a slash at 0 leaves it
  // empty.
  if (slash != std::string::npos && slash > 0) {
    const std::size_t before = out.path.rfind('/', slash - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    out.folder = out.path.substr(start, slash + 1 - start);
  }
  return out;
}

std::multimap<std::string, std::string> ParseQuery(std::string_view query) {
  std::multimap<std::string, std::string> params;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos)
        params.emplace(frame::PercentDecode(piece), "");
      else
        params.emplace(frame::PercentDecode(piece.substr(0, eq)), frame::PercentDecode(piece.substr(eq + 1)));
    }
    start = end + 1;
  }
  return params;
}

}  // namespace quorl::server
