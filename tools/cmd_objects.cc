#include "cli.h"

namespace quorl::tool {

void AddObjectCommands(CLI::App&, Run&) {}

}  // namespace quorl::tool
