// The file-name argument of every Load, Save and Delete: a text beginning
// with exactly "http:" or "https:" names an object on the object server (an
// object URL);
// anything else is a local path, used unchanged. These functions take an
// object URL apart:
//
//   http://host/app?a=1&b=2?data/exams/exam_qvxm.xml
//   server base  http://host/app/data/exams/   (a sub-path after a second '?')
//   query part   a=1&b=2                        (sent with the request)
//   file name    exam_qvxm.xml                  (after the last '/')
//
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "quorl/frame/export.h"

namespace quorl {

// True when the text begins with exactly "http:" or "https:" (case-sensitive).
// A local path cannot sensibly begin with "https:" either.
QUORL_EXPORT bool IsURL(std::string_view filename);
// The URL prefix a server page name is appended to; empty when there is no '/'.
QUORL_EXPORT std::string ServerBaseOf(std::string_view url);
// The query carried in the URL, without '?'; empty when there is none.
// Raises invalid argument (5) when the text holds no '/'.
QUORL_EXPORT std::string QueryPartOf(std::string_view url);
// The text after the last '/'; the whole text when it has none.
QUORL_EXPORT std::string FileNameOf(std::string_view text);
// Appends '&' and the parameter, only when the parameter is not empty.
QUORL_EXPORT void AppendParam(std::string& text, std::string_view param);
// The text ending in '/': a final '/' or '\' becomes '/', otherwise '/' is appended.
QUORL_EXPORT std::string WithTrailingSlash(std::string_view text);
// Percent-encodes every byte outside RFC 3986's unreserved set
// (ALPHA DIGIT - . _ ~), so a value cannot add parameters to a request.
QUORL_EXPORT std::string UrlEncode(std::string_view value);

}  // namespace quorl
