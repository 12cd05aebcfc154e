#pragma once
// A view's memory on the page, reckoned before any of it is taken. The page's memory has a
// ceiling (web/index.html's builds: 2 GB), and there an allocation that fails ends the whole
// program (the wasm build catches no exception), so a view is fitted to what is left first.
#include <cstdint>
#include <optional>
#include <utility>

namespace platform {

// What a view's marks are: counts of samples (a shaded view, `oversample` samples a pixel each
// way, as asked) or a bit a pixel; and how many workers walk it.
struct view_memory_need {
    bool shaded = false;
    int oversample = 1;
    unsigned workers = 1;
};

// The bytes a view of width x height pixels takes at most while it is drawn and shown: its
// marks, the picture before moved into it, the frames handed to the page, the workers' own
// counts and the picture painted and saved.
std::uint64_t view_bytes(int width, int height, const view_memory_need& need);

// The largest size in the proportions of width x height, at most that, whose view takes no
// more than `room` bytes; nothing where even an eighth of it each way would not fit.
std::optional<std::pair<int, int>> view_size_within(int width, int height, const view_memory_need& need,
                                                    std::uint64_t room);

}  // namespace platform
