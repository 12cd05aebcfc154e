/*
 * Picks the backend that shows a run and reports on standard error what could not be made. A
 * backend named by an option is the only one tried, and its failure ends the choice; with none
 * named, the table is walked in order until one is made. Both paths build through make, which
 * turns a backend absent from this build into an ordinary failure with a reason. The caller gets
 * either a backend or a null pointer with an exit status.
 */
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

// Every backend. A run that names none tries those it may, in this order, until one starts: in
// a browser the page; elsewhere a window, and the terminal where standard output is one.
const backend_entry* const backends[] = {&platform::web_backend, &platform::window_backend, &platform::terminal_backend,
                                         &platform::headless_backend};

const backend_entry* entry_named(const char* name) {
    // A null name must stop here, since comparing it with a std::string would be undefined.
    if (!name) return nullptr;
    for (const backend_entry* entry : backends)
        if (std::string(entry->about.name) == name) return entry;
    return nullptr;
}

platform::made_backend make(const backend_entry& entry, const platform::backend_request& request) {
    // The missing text doubles as the reason, and returning it here keeps entry.make from being
    // called for a backend that this build lacks.
    if (entry.missing) return {nullptr, std::string(entry.missing)};
    return entry.make(request);
}

// The backend an option asked for, or why not.
chosen_backend make_asked(const backend_entry& entry, const options& chosen, const platform::backend_request& request) {
    const platform::backend_description& about = entry.about;
    // An option this build cannot take is refused as a bad one is.
    if (entry.missing) {
        std::fprintf(stderr, "fractal-tree: option '%s' is not part of this build: %s\n", chosen.backend_option.c_str(),
                     entry.missing);
        return {nullptr, 2};
    }
    if (about.needs_terminal && !platform::is_terminal(STDOUT_FILENO)) {
        std::fprintf(stderr, "fractal-tree: %s needs standard output to be a terminal\n",
                     chosen.backend_option.c_str());
        return {nullptr, 2};
    }
    auto made = make(entry, request);
    if (made.why) std::fprintf(stderr, "fractal-tree: %s: %s\n", about.cannot_start, made.why->c_str());
    // Status 1 means the backend was tried and failed; the refusals above give 2 before anything
    // is made.
    return {std::move(made.made), made.why ? 1 : 0};
}

}  // namespace

std::string backend_called(const std::string& name) {
    const backend_entry* entry = entry_named(name.c_str());
    return entry ? entry->about.called : name;
}

bool knows_backend(const std::string& name) { return entry_named(name.c_str()) != nullptr; }

chosen_backend choose_backend(const options& chosen, char** environment) {
    const platform::backend_request request{chosen.given, environment};
    // The name must be one that knows_backend accepts, because the lookup's result is dereferenced
    // unchecked.
    if (!chosen.backend.empty()) return make_asked(*entry_named(chosen.backend.c_str()), chosen, request);
    const bool output_is_terminal = platform::is_terminal(STDOUT_FILENO);
    const backend_entry* first_failed = nullptr;
    std::string why_not;
    for (const backend_entry* entry : backends) {
        const platform::backend_description& about = entry->about;
        if (!about.tried_unasked) continue;
        // Skipped entries never become first_failed, so they leave no message behind; a missing
        // backend without this flag goes on to make and counts as a failure.
        if (entry->missing && about.missing_goes_unsaid) continue;
        if (about.needs_terminal && !output_is_terminal) continue;
        auto made = make(*entry, request);
        if (made.made) {
            if (first_failed && about.taking_over) {
                std::string said = about.taking_over;
                // The text in taking_over must contain "%s": replace throws std::out_of_range when
                // find returns npos.
                said.replace(said.find("%s"), 2, why_not);
                std::fprintf(stderr, "fractal-tree: %s\n", said.c_str());
            }
            return {std::move(made.made)};
        }
        // Only the earliest failure is kept: if the window and then the terminal fail, the
        // window's reason is the one reported.
        if (!first_failed) first_failed = entry, why_not = made.why.value_or("");
    }
    // Reached with nothing recorded when every entry was skipped.
    if (!first_failed) {
        std::fputs("fractal-tree: nothing here can show the run\n", stderr);
        return {nullptr, 1};
    }
    std::fprintf(stderr, "fractal-tree: %s: %s\n", first_failed->about.cannot_start, why_not.c_str());
    if (first_failed->about.advice) std::fprintf(stderr, "fractal-tree: %s\n", first_failed->about.advice);
    return {nullptr, 1};
}

}  // namespace startup
