/*
 * Looks up four registry entries and probes the place each one names, a server or a local folder.
 * Every failed probe adds one line ending in a carriage return to the report, so an empty report
 * means that no probe failed.
 */
#include "quorl/store/check_setup.h"

#include "platform/files.h"
#include "platform/http_client.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
#include "quorl/store/registry.h"

namespace quorl {

namespace {

constexpr const char* kEntries[] = {"XMLDir", "QuestionPoolDir", "TestResultsDir", "StudentIdDir"};

// An entry that is unset or empty yields no complaint.
std::string CheckEntry(const std::string& app, const std::string& section, const std::string& entry) {
  const std::string value = GetSetting(app, section, entry, "");
  if (value.empty()) return "";
  if (IsURL(value)) {
    try {
      // The reply is discarded: the entry passes unless the request raises Error.
      platform::HttpPost(WithTrailingSlash(value) + "LoginKey.asp");
      return "";
    } catch (const Error&) {
      return "URL specified for registry entry '" + entry + "' : ('" + value + "') is not responding .\r";
    }
  }
  // The message below quotes this normalized path, not the stored value.
  const std::string path = WithTrailingSlash(value);
  if (platform::FolderExists(path)) return "";
  return "Directory specified for registry entry '" + entry + "' does not exist ('" + path + "').\r";
}

}  // namespace

std::string CheckSetup::Run(const std::string& AppName, const std::string& RegistrySection) {
  std::string report;
  for (const char* entry : kEntries) report += CheckEntry(AppName, RegistrySection, entry);
  return report;
}

QUORL_REGISTER_CLASS(CheckSetup)

}  // namespace quorl
