// What the three course-server classes share: the access key chosen from the
// ini file, the course fetch, storing a course-server document at a local
// path or an object URL, the form values of a submission, the success test,
// and keeping the access key out of every message and error text.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace quorl::reporting {

// The access key for `iniLocation`: the second key (setting
// course_server.second_key) when it names an existing file whose first line
// (the text before the first carriage return, or the whole file) is exactly
// "Marrowvale"; otherwise the first key (course_server.access_key), also for
// "none". Raises input past end of file (62) for an existing file holding
// nothing, and error 75 for one that cannot be read.
std::string ChooseAccessKey(const std::string& iniLocation);

// Reads the course-server document: for an object URL a GET of the URL with
// "?key=" or, when it already holds a '?', "&key=" and the key appended; for
// a local path the file. False when the text is not well-formed XML (or the
// file is missing). A fetch that cannot be carried out raises, with the key
// shown as "…".
bool ReadCourseDocument(const std::string& filename, const std::string& key, pugi::xml_document& doc);

// The whole document as text, as the record's theXML keeps it.
std::string DocumentText(const pugi::xml_document& doc);

// The element at `path` (an absolute path such as "/KORUN_INPUTS"); raises
// object not set (91) naming the path when the document has none.
pugi::xml_node RequireElement(const pugi::xml_document& doc, const char* path);

// Save of a course-server document's `text` (indented for a local file, raw
// for an object URL) to a non-empty `filename`: a local save (true), or a
// POST of the text to the object URL unchanged, true when the reply is
// empty and otherwise false with the reply shown in a message box titled
// "Quorl". Raises when the write or the request fails.
bool StoreCourseText(const std::string& filename, const std::string& text, const std::string& key);

// Delete of a record's document: false for an object URL (nothing is sent);
// for a local path whether the file was deleted.
bool DeleteCourseFile(const std::string& filename);

// A value for a form body: '&', '=', '+', '%', '#' and control characters
// percent-encoded (so a value cannot add or break fields), everything else
// as it is.
std::string FormValue(std::string_view value);

// A success reply: its first seven characters are exactly "success".
bool IsSuccessReply(std::string_view reply);

// `text` with every occurrence of the access key shown as "…".
std::string HideKey(std::string text, const std::string& key);

// The submission of an exam or a lesson to `host`: one POST of the form
// body. True on a success reply. A request that cannot be carried out is
// false without a message; another reply is false and goes to
// `serverErrorStr` (suppress) or a message box titled "Quorl". When it is
// false, `outcome` (when given) receives the reply, or why there was none.
struct TryOutcome;
bool SubmitOnce(const std::string& host, const std::string& body, bool suppress, std::string& serverErrorStr,
                const std::string& key, TryOutcome* outcome = nullptr);

// The header every submission carries.
inline constexpr const char* kFormType = "application/x-www-form-urlencoded";

}  // namespace quorl::reporting
