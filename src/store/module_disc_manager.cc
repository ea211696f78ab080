/*
 * Keeps a map from module names to file names, filled from the module elements of an XML file and
 * asked by name. The map is made on first use, so loading and lookup need no set-up.
 */
#include "quorl/store/module_disc_manager.h"

#include "platform/xml.h"
#include "quorl/frame/class_table.h"

namespace quorl {

std::shared_ptr<ModuleDiscManager::ModuleMap> ModuleDiscManager::moduleHash() {
  if (!moduleHash_) moduleHash_ = std::make_shared<ModuleMap>();
  return moduleHash_;
}

// After a null value, the next moduleHash() call makes a new empty map.
void ModuleDiscManager::SetmoduleHash(std::shared_ptr<ModuleMap> value) { moduleHash_ = std::move(value); }

bool ModuleDiscManager::LoadConfigFile(const std::string& xmlFileName) {
  pugi::xml_document doc;
  if (!xml::ParseFile(doc, xmlFileName)) return false;
  const std::shared_ptr<ModuleMap> map = moduleHash();
  for (pugi::xml_node module : xml::Elements(doc.document_element(), "module")) {
    pugi::xml_attribute name = module.attribute("name");
    pugi::xml_attribute file = module.attribute("file");
    if (!name || !file) continue;
    map->Add(name.value(), file.value());
  }
  return true;
}

std::string ModuleDiscManager::GetFileForModule(const std::string& moduleName) {
  const std::shared_ptr<ModuleMap> map = moduleHash();
  // An unknown name gives the text "Error", not an empty string.
  return map->Exists(moduleName) ? map->Item(moduleName) : std::string("Error");
}

QUORL_REGISTER_CLASS(ModuleDiscManager)

}  // namespace quorl
