/*
 * Counts the set bits of the process's affinity mask: 0b1011 gives 3.
 */
#include "platform/system/cores.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace platform {

unsigned usable_cores() {
    DWORD_PTR process = 0, system = 0;
    // The mask is 0 for a process with threads in several processor groups.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

bool threads_can_start() { return true; }

}  // namespace platform
