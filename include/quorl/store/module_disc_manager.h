// quorl::ModuleDiscManager maps content modules to the files that hold them,
// as a small local XML configuration file names them: `module` children of
// the root (any root name), each with the attributes `name` and `file`.
//
// Thread-safety: an object is used by one thread.
#pragma once

#include <memory>
#include <string>

#include "quorl/frame/dictionary.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT ModuleDiscManager : public Object {
 public:
  using ModuleMap = Dictionary<std::string>;

  const char* ClassName() const override { return "ModuleDiscManager"; }

  // Module name (letter case counts) to file name. Created on first use;
  // never null.
  std::shared_ptr<ModuleMap> moduleHash();
  void SetmoduleHash(std::shared_ptr<ModuleMap> value);

  // Adds the pairs of a local configuration file to moduleHash, in document
  // order; a `module` lacking `name` or `file` is skipped. False, with the
  // map unchanged, when the file is missing or not well-formed (an object URL
  // is not fetched: it names no local file). The map is not emptied first: a
  // module name already held raises the duplicate-key error (457), and the
  // pairs added before it stay.
  bool LoadConfigFile(const std::string& xmlFileName);
  // The file of the module (exact letter case), or the text "Error".
  std::string GetFileForModule(const std::string& moduleName);

 private:
  std::shared_ptr<ModuleMap> moduleHash_;
};

}  // namespace quorl
