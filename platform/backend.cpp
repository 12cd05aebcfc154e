#include "platform/backend.h"

#include <cstdlib>

namespace platform {

namespace {
std::unique_ptr<backend> chosen_backend;
}

backend& current_backend() {
    if (!chosen_backend) std::abort();  // the platform was not started
    return *chosen_backend;
}

void set_backend(std::unique_ptr<backend> chosen) { chosen_backend = std::move(chosen); }

void screen_changed() {
    if (chosen_backend) chosen_backend->screen_changed();
}

void drawing_in_progress() {
    if (chosen_backend) chosen_backend->drawing_in_progress();
}

void drawing_progress(std::uint64_t done, std::uint64_t total) {
    if (chosen_backend) chosen_backend->drawing_progress(done, total);
}

}  // namespace platform
