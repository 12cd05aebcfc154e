#include "startup/backends.h"

#include <cstdio>
#include <string>

#include <unistd.h>

#include "platform/backends/headless/headless.h"
#include "platform/backends/terminal/terminal.h"
#include "platform/backends/web/web.h"
#include "platform/backends/window/window.h"
#include "platform/io/terminal_info.h"

namespace startup {

namespace {

using platform::backend_entry;

// The backends a run without --headless or --terminal tries, in order: in a browser the page
// is the display; elsewhere a window, and the terminal where standard output is one.
const backend_entry* const preferred[] = {&platform::web_backend, &platform::window_backend, &platform::terminal_backend};

platform::made_backend make(const backend_entry& entry, const platform::backend_request& request) {
    if (entry.missing) return {nullptr, std::string(entry.missing)};
    return entry.make(request);
}

}  // namespace

chosen_backend choose_backend(const options& chosen, char** environment) {
    const platform::backend_request request{chosen.scale,     chosen.fullscreen,       chosen.save_scale,   environment,
                                            chosen.terminal_graphics, chosen.terminal_columns, chosen.terminal_rows};
    if (chosen.headless) return {make(platform::headless_backend, request).made};
    const bool output_is_terminal = platform::is_terminal(STDOUT_FILENO);
    if (chosen.terminal) {
        // An option this build does not have is refused as a bad one is.
        if (platform::terminal_backend.missing) {
            std::fprintf(stderr, "fractal-tree: option '--terminal' is not part of this build: %s\n", platform::terminal_backend.missing);
            return {nullptr, 2};
        }
        if (!output_is_terminal) {
            std::fputs("fractal-tree: --terminal needs standard output to be a terminal\n", stderr);
            return {nullptr, 2};
        }
        auto made = make(platform::terminal_backend, request);
        if (made.why) std::fprintf(stderr, "fractal-tree: cannot draw in the terminal: %s\n", made.why->c_str());
        return {std::move(made.made), made.why ? 1 : 0};
    }
    std::string no_window;
    for (const backend_entry* entry : preferred) {
        const bool is_terminal = entry == &platform::terminal_backend;
        if (entry == &platform::web_backend && entry->missing) continue;  // not in a browser
        if (is_terminal && !output_is_terminal) continue;
        auto made = make(*entry, request);
        if (made.made) {
            if (is_terminal) std::fprintf(stderr, "fractal-tree: no graphical display (%s); drawing in the terminal\n", no_window.c_str());
            return {std::move(made.made)};
        }
        if (entry == &platform::window_backend) no_window = *made.why;
    }
    std::fprintf(stderr,
                 "fractal-tree: cannot open a window: %s\n"
                 "fractal-tree: start it from a desktop session, or in a terminal (--terminal), or with --headless\n",
                 no_window.c_str());
    return {nullptr, 1};
}

}  // namespace startup
