#include "cli.h"

namespace quorl::tool {

void AddRosterCommands(CLI::App&, Run&) {}

}  // namespace quorl::tool
