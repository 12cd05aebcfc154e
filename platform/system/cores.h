#pragma once
// How many cores this process may run on.

namespace platform {

// The processors in the process's CPU affinity mask, which taskset and container CPU sets
// narrow; where the system has no such mask, every core it reports. At least 1.
unsigned usable_cores();

// Whether this build can start a thread at all (a page built without threads cannot): on one
// core a thread of its own still keeps a long task from the thread that answers the user.
bool threads_can_start();

}  // namespace platform
