// What the web page asks of the program at any moment: the screen as the PNG that --save
// writes, for its save button and F12. Built into emscripten builds only.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/run/png.h"
#include "platform/run/run.h"

namespace {
std::vector<std::uint8_t> encoded;
}

// Encodes the screen as it is (at --save-scale, if given) and returns the PNG's length; its bytes are at fractal_tree_png_bytes().
extern "C" EMSCRIPTEN_KEEPALIVE int fractal_tree_png_encode() {
    encoded = platform::encode_png(platform::screen, platform::chosen_options().save_scale);
    return static_cast<int>(encoded.size());
}

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* fractal_tree_png_bytes() { return encoded.data(); }
