/*
 * Counts the processors in the affinity mask on Linux and the hardware's elsewhere; whether
 * threads can start is settled at compile time.
 */
#include "platform/system/cores.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace platform {

unsigned usable_cores() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;  // a build without threads
#elif defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    // Also reached when the mask cannot be read; hardware_concurrency may give 0 for unknown,
    // which max makes 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

bool threads_can_start() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

}  // namespace platform
