#pragma once
// A picture's rows in bands on the cores there are: a large frame is tens of megabytes and
// tens of milliseconds on one core. Not on a browser's main thread, which may not wait for
// others.
#if defined(__EMSCRIPTEN__)
#include <emscripten/threading.h>
#endif

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/system/cores.h"

namespace platform {

inline bool on_browsers_main_thread() {
#if defined(__EMSCRIPTEN__)
    return emscripten_is_main_browser_thread();
#else
    return false;
#endif
}

// `rows(begin, end)` over bands of `height` rows, the first on this thread.
template <typename Rows>
void in_bands_of_rows(int height, const Rows& rows) {
    const unsigned bands = threads_can_start() && !on_browsers_main_thread()
                               ? std::min(usable_cores(), static_cast<unsigned>(height / 64 + 1))
                               : 1;
    std::vector<std::thread> helpers;
    for (unsigned band = 1; band < bands; ++band)
        helpers.emplace_back(rows, static_cast<int>(height * band / bands),
                             static_cast<int>(height * (band + 1) / bands));
    rows(0, static_cast<int>(height / bands));
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace platform
