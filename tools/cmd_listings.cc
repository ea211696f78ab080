#include "cli.h"

namespace quorl::tool {

void AddListingCommands(CLI::App&, Run&) {}

}  // namespace quorl::tool
