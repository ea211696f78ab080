// quorl::CheckSetup verifies the four data locations an installation is
// configured with. Each is a per-user setting (GetSetting, application and
// section as given) named XMLDir, QuestionPoolDir, TestResultsDir and
// StudentIdDir, holding an object URL or a local folder path; an absent or
// empty entry is skipped.
//
// Thread-safety: an object is used by one thread.
#pragma once

#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT CheckSetup : public Object {
 public:
  const char* ClassName() const override { return "CheckSetup"; }

  // The method CheckSetup of the object model (C++ forbids a member named
  // like its class). Empty when every entry is fine; otherwise one message
  // per failing entry, in entry order, each ending in a carriage return:
  //   URL specified for registry entry '<entry>' : ('<value>') is not responding .
  // for an object URL whose server cannot be reached (a POST to its
  // LoginKey.asp; any HTTP answer counts as responding), and
  //   Directory specified for registry entry '<entry>' does not exist ('<path>/').
  // for a local folder that does not exist. Never raises for an unreachable
  // server; raises error 75 when the settings store cannot be read.
  std::string Run(const std::string& AppName, const std::string& RegistrySection);
};

}  // namespace quorl
