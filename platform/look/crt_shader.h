#pragma once
// The monitor's look as shaders for a graphics processor (OpenGL 3.3 in the window, WebGL2 on
// the page), written from the same table as the picture the processor computes (crt.h), step
// for step: the same light, beam, grille, glow and gamma.
#include <string>
#include <string_view>

#include "platform/look/look.h"

namespace platform {

// `version` is the shader's first line: "#version 330 core" or "#version 300 es".
//
// The vertex shader draws one triangle over the viewport, from the vertex's number alone.
std::string picture_vertex_shader(std::string_view version);

// The look over the picture area. Reads the screen's light and its glow (light_of in crt.h:
// 642 x 352 textures, `lit` and `glow`, read texel by texel) and takes the picture's size in
// pixels (`size`), its lower left corner in the framebuffer (`origin`) and the look's
// `strength`.
std::string crt_fragment_shader(std::string_view version, const crt_constants& crt = crt_monitor);

// A picture drawn as it is, texel for pixel (`picture`, its top row first; `origin`, `size`):
// the exact pixels, for the sharp look and for views.
std::string sharp_fragment_shader(std::string_view version);

}  // namespace platform
