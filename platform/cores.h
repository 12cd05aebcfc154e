#pragma once
// How many cores this process may run on.

namespace platform {

// The processors in the process's CPU affinity mask, which taskset and container CPU sets
// narrow; where the system has no such mask, every core it reports. At least 1.
unsigned usable_cores();

}  // namespace platform
