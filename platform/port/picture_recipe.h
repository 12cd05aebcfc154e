#pragma once
// How a picture was made: the replies that made its points and what shows them. The session
// keeps it; a backend that saves pictures of its own (the page) is told it; output/recipe.h
// writes it as the words a picture says of itself.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/look/look.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"

namespace platform {

struct picture_recipe {
    std::string software;               // the program and its version
    std::vector<std::int64_t> replies;  // as they were read
    short colour = 15;
    std::uint64_t count = 0;                // the iterations drawn
    std::optional<view> shown;              // a view of the points, or the screen
    std::optional<shading> shaded;          // a shaded view's tone (its oversampling the picture's); none: lit
    int save_scale = 0;                     // the screen's: 640N x 480N, or 0: as it is
    screen_look look = screen_look::sharp;  // the screen's look (a view is always sharp)
    bool attractor = false;                 // a view shows the tree itself, not the run's points
};

}  // namespace platform
