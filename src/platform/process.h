// The process stand-in: what the system says about the running process.
// The process id, the kernel's boot id and the process's start time together
// name one process, across reboots and the reuse of process ids (the roster
// lock records them).
#pragma once

#include <string>

namespace quorl::platform {

// This process's id.
long ProcessId();
// The kernel's boot id, "-" when the system does not tell it. Read once.
std::string BootId();
// This process's start in clock ticks after boot; 0 when the system does
// not tell it.
unsigned long long ProcessStartTime();

}  // namespace quorl::platform
