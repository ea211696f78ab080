#include "store/title_listing.h"

#include <charconv>
#include <vector>

#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "platform/xml_events.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"

namespace quorl::store {

void ScanFolder(const std::string& Directory, const std::function<bool(const std::string&)>& accepts,
                const std::function<void(const std::string& dir, const std::string& name)>& visit) {
  // The folder tested and listed is the one the records name: "C:\data"
  // and "C:\data\" are both "C:\data/".
  const std::string dir = WithTrailingSlash(Directory);
  if (Directory.empty() || !platform::FolderExists(dir)) return;
  for (const std::string& name : platform::ListFiles(dir)) {
    if (accepts(name)) visit(dir, name);
  }
}

std::string ListingUrl(const std::string& Directory, const std::string& obj_name, const std::string& params,
                       Form form) {
  std::string url = ServerBaseOf(Directory);
  url += "GetTitleFileNames.asp?ObjName=";
  url += obj_name;
  url += params;
  // The server base leaves out the query part of Directory, so the tail adds it back: for a
  // directory ending in ?a=1/ and the validation string V=1, the full form appends &a=1&V=1.
  AppendTail(url, Directory, form);
  return url;
}

std::string FetchListing(const std::string& url) { return platform::HttpPost(url).text; }

std::string FetchListing(const std::string& url, std::size_t fields_per_record, std::size_t& width) {
  platform::HttpReply reply = platform::HttpPost(url);
  width = fields_per_record;
  const std::string stated = reply.Header(kListingFieldsHeader);
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(stated.data(), stated.data() + stated.size(), n);
  if (!stated.empty() && ec == std::errc() && end == stated.data() + stated.size() &&
      n >= fields_per_record && n <= 64)
    width = n;
  return std::move(reply.text);
}

void ForEachRecord(std::string_view reply, std::size_t fields_per_record, const char* source,
                   const std::string& what,
                   const std::function<void(std::span<const std::string_view>)>& visit) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    std::size_t end = reply.find(';', start);
    if (end == std::string_view::npos) break;
    fields.push_back(reply.substr(start, end - start));
    start = end + 1;
  }
  if (fields.size() % fields_per_record != 0) {
    RaiseRuntime(errc::kInputPastEnd, "the reply of the listing " + what + " ends inside a record", source);
  }
  for (std::size_t i = 0; i < fields.size(); i += fields_per_record) {
    visit(std::span<const std::string_view>(fields.data() + i, fields_per_record));
  }
}

std::string ObjectLoadUrl(const std::string& Directory, const std::string& obj_name,
                          const std::string& file) {
  std::string url = ServerBaseOf(Directory);
  url += "LoadLorvixObject.asp?ObjName=";
  url += obj_name;
  url += "&FileName=";
  url += UrlEncode(file);
  AppendTail(url, Directory, Form::Full);
  return url;
}

bool FetchListedDocument(const std::string& Directory, const std::string& obj_name, const std::string& file,
                         pugi::xml_document& doc) {
  if (IsURL(Directory)) return xml::Parse(doc, FetchListing(ObjectLoadUrl(Directory, obj_name, file)));
  // No separator is put in between, so a local Directory must already end with one, as the dir
  // from ScanFolder does.
  return xml::ParseFile(doc, Directory + file);
}

bool FetchListedEvents(const std::string& Directory, const std::string& obj_name, const std::string& file,
                       xml::DocumentEvents& events) {
  if (IsURL(Directory))
    return xml::ReadEvents(FetchListing(ObjectLoadUrl(Directory, obj_name, file)), events);
  return xml::ReadFileEvents(Directory + file, events);
}

std::string ListedDocumentName(const std::string& Directory, const std::string& file) {
  return IsURL(Directory) ? ServerBaseOf(Directory) + file : Directory + file;
}

std::shared_ptr<TitleFilenameCollection> ListTitles(const std::string& Directory, const Listing& listing) {
  auto result = std::make_shared<TitleFilenameCollection>();
  if (!IsURL(Directory)) {
    ScanFolder(Directory, listing.accepts, [&](const std::string& dir, const std::string& name) {
      auto record = std::make_shared<TitleFilename>();
      if (record->LoadValues(dir, name, listing.load_obj_name)) result->Add(std::move(record));
    });
    return result;
  }

  const std::string url = ListingUrl(Directory, listing.obj_name, listing.params, listing.form);
  const std::string reply = FetchListing(url);
  const std::string directory =
      listing.reply_directory == ReplyDirectory::ServerBase ? ServerBaseOf(Directory) : Directory;
  ForEachRecord(reply, 2, listing.source,
                "GetTitleFileNames.asp?ObjName=" + listing.obj_name + listing.params,
                [&](std::span<const std::string_view> f) {
                  auto record = std::make_shared<TitleFilename>();
                  if (record->SetValues(std::string(f[0]), directory, std::string(f[1])))
                    result->Add(std::move(record));
                });
  return result;
}

}  // namespace quorl::store
