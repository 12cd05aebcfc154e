#pragma once
// The tables a frame needs that depend on its settings alone (or on a screen that stays as it
// is), made once for each and kept, not for every frame: a small cache, safe to share between
// threads (a page's save runs on the browser's thread while the run draws on its own).
#include <array>
#include <cstdint>
#include <memory>

#include "platform/look/crt.h"
#include "platform/screen/screen.h"
#include "platform/view/shading.h"

namespace platform {

// The shading's table of a colour and a gamma (view/shading.h), or of a palette where there is
// one: the same one while it is kept. The last few settings are kept (a window, a save and a
// page's save may each have their own).
std::shared_ptr<const tone_table> kept_tone_table(std::array<std::uint8_t, 3> colour, double gamma,
                                                  const std::shared_ptr<const tone_palette>& palette = nullptr);
// The table of `colour` (the run's, as sRGB) as `tone` shades it.
std::shared_ptr<const tone_table> kept_tone_table(std::array<std::uint8_t, 3> colour, const shading& tone);

// The screen's light and glow for the look (look/crt.h): the same one while the screen is.
std::shared_ptr<const crt_light> kept_light(const screen_pixels& shown);

}  // namespace platform
