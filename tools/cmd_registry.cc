#include "cli.h"

namespace quorl::tool {

void AddRegistryCommands(CLI::App&, Run&) {}

}  // namespace quorl::tool
