// Title listings, written once: the local folder scan and the object
// server's listing page (GetTitleFileNames.asp) behind every listing
// operation. A listing operation describes itself with a Listing and calls
// ListTitles; that is all it does:
//
//   std::shared_ptr<TitleFilenameCollection> ExamList::GetExamLists(const std::string& Directory) {
//     const store::Listing listing{
//         "ExamList.GetExamLists",                    // source of its errors
//         "ExamList", "",                             // ObjName, extra parameters
//         store::Form::Short,                         // request tail
//         [](const std::string& name) { return EndsWith(name, "_qvxl.xml"); },
//         "Exam",                                     // ObjName given to LoadValues
//         store::ReplyDirectory::ServerBase};         // Directory of server records
//     return store::ListTitles(Directory, listing);
//   }
//
// Listings whose records are richer than a TitleFilename (the exam-info
// listings) use the two halves directly: ScanFolder for a local folder, and
// ListingUrl + FetchListing + ForEachRecord for the server.
//
// The server's reply is a text of fields, each ended by ';' (the last one
// too), grouped into records of a fixed number of fields. A reply without
// any ';' is an empty list; a reply whose last record is cut short fails.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "quorl/store/title_filename.h"
#include "store/persist.h"

namespace quorl::store {

// The Directory of a record made from the server's reply.
enum class ReplyDirectory {
  ServerBase,  // ServerBaseOf(Directory)
  Argument,    // the Directory argument unchanged
};

struct Listing {
  const char* source;    // the operation, as its errors name it: "Exam.GetExams"
  std::string obj_name;  // the ObjName the listing page is asked for
  std::string params;    // extra parameters, each "&Name=value", values already encoded
  Form form = Form::Full;
  // The class's file-name test for a local folder.
  std::function<bool(const std::string& name)> accepts;
  std::string load_obj_name;  // the ObjName given to TitleFilename.LoadValues
  ReplyDirectory reply_directory = ReplyDirectory::Argument;
};

// The listing of Directory: a local folder scanned with the listing's test
// (a missing folder gives an empty collection; a file that does not parse is
// left out; a file without a `title` child raises), or the server's reply
// split into (title, file name) records.
std::shared_ptr<TitleFilenameCollection> ListTitles(const std::string& Directory, const Listing& listing);

// Calls visit(dir, name) for each file of the local folder `Directory` that
// `accepts`, in the order the folder lists them (by name), where dir is
// WithTrailingSlash(Directory). Nothing when the folder does not exist.
void ScanFolder(const std::string& Directory, const std::function<bool(const std::string&)>& accepts,
                const std::function<void(const std::string& dir, const std::string& name)>& visit);

// ServerBaseOf(Directory) + "GetTitleFileNames.asp?ObjName=" + obj_name +
// params, then the tail of `form` (full: the query part and the validation
// string, each after '&' when not empty; short: '&' and the validation string).
std::string ListingUrl(const std::string& Directory, const std::string& obj_name, const std::string& params,
                       Form form);
// POSTs the listing request (no body) and returns the reply text. Raises
// when the request cannot be carried out.
std::string FetchListing(const std::string& url);

// The reply header by which a listing page says how many fields each of its
// records has, when that differs from what the operation expects.
inline constexpr const char* kListingFieldsHeader = "Listing-Fields";

// FetchListing, and the record width the reply states in its
// kListingFieldsHeader header (a whole number of at least
// `fields_per_record`), or `fields_per_record` when it states none.
std::string FetchListing(const std::string& url, std::size_t fields_per_record, std::size_t& width);

// Calls visit(fields) for each record of `fields_per_record` fields of a
// listing reply, in order. Raises input past end (62) with `source`, naming
// the listing `what`, when the last record lacks fields; nothing is visited
// then. Text after the last ';' is not a field.
void ForEachRecord(std::string_view reply, std::size_t fields_per_record, const char* source,
                   const std::string& what,
                   const std::function<void(std::span<const std::string_view>)>& visit);

// The load request of TitleFilename / ExamInfo LoadValues: ServerBaseOf(Directory)
// + "LoadLorvixObject.asp?ObjName=" + obj_name + "&FileName=" + file (encoded),
// then the full-form tail of Directory.
std::string ObjectLoadUrl(const std::string& Directory, const std::string& obj_name, const std::string& file);

// Fetches the document of one listed object into `doc`: the load request
// above for an object URL, otherwise the local file Directory + file (joined
// as they are). False when it did not load.
bool FetchListedDocument(const std::string& Directory, const std::string& obj_name, const std::string& file,
                         pugi::xml_document& doc);

// Fetches the document of one listed object as FetchListedDocument does and
// feeds its events to `events` (xml::ReadEvents) instead of building a DOM.
bool FetchListedEvents(const std::string& Directory, const std::string& obj_name, const std::string& file,
                       xml::DocumentEvents& events);

// What TitleFilename::LoadValues sets once the document of `file` in
// `Directory` loaded, `title` being the text of its first `title` child, or
// null when it has none: that raises object not set (91) naming the document.
void SetListedRecord(TitleFilename& record, const std::string& Directory, const std::string& file,
                     const std::string* title);

// Where a listed document is, for error descriptions: the local path, or the
// server base and file name (never the validation string).
std::string ListedDocumentName(const std::string& Directory, const std::string& file);

}  // namespace quorl::store
