/*
 * Builds GLSL source as text: the caller's version line, the precision lines, then a body with the
 * look's constants pasted in as literals. The vertex shader covers the viewport and passes nothing
 * on, so both fragment shaders find their pixel from gl_FragCoord, origin and size. What is pasted
 * in stays fixed once the shader is compiled, while size, origin and strength are uniforms that
 * can change from frame to frame.
 */
#include "platform/look/crt_shader.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/look/crt.h"
#include "platform/screen/screen.h"

namespace platform {

namespace {

// A constant as GLSL reads it: always with a point, so that it is a float.
std::string glsl(double value) {
    char text[32];
    // Nine significant digits are enough to give back the same 32-bit float.
    std::snprintf(text, sizeof text, "%.9g", value);
    std::string written = text;
    // 640 prints as "640" and becomes "640.0"; 1e-06 has an exponent and is a float already.
    // Without the point, GLSL ES would refuse to mix the integer with floats.
    if (written.find_first_of(".e") == std::string::npos) written += ".0";
    return written;
}

// GLSL ES gives fragment shaders no default precision for floats, and sampler2D defaults to low.
// These lines come after the version line, which must stay first.
const char* const precision = "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";

}  // namespace

// Vertices 0, 1 and 2 give the corners (0,0), (2,0) and (0,2), so positions (-1,-1), (3,-1) and
// (-1,3): a triangle that holds the whole viewport, the rest being clipped. The draw call must
// therefore ask for three vertices.
std::string picture_vertex_shader(std::string_view version) {
    return std::string(version) + "\n" + precision +
           "void main() {\n"
           "    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
           "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
           "}\n";
}

std::string crt_fragment_shader(std::string_view version, const crt_constants& crt) {
    // At least 1, because the shader divides the column by it as an integer: a pitch of 0 or 1
    // would otherwise divide by zero.
    const int half_pitch = crt.mask_pitch / 2 > 1 ? crt.mask_pitch / 2 : 1;
    // Kept above zero because the shader divides by twice this. With 0.25, the next pixel's share
    // is 0 up to a part of 0.25, a half at 0.5 and 1 from 0.75.
    const double blend = crt.beam_blend > 1e-6 ? crt.beam_blend : 1e-6;
    const beam_gain_curve gains = beam_gains(crt);
    // The sums are done in light, and the power of 1 / gamma comes last. Row 0 is the top, though
    // gl_FragCoord counts from the bottom. At 1280 wide, column 0 falls at -0.25, so it blends
    // pixel -1 with pixel 0; at() adds 1 to reach the black border for it. The grille's gain gives
    // back what its dimming takes: a dim of 0.5 makes channels 1.33 and 0.67, averaging 1. A
    // strength of 0 leaves the sharp pixel.
    return std::string(version) + "\n" + precision +
           "uniform sampler2D lit;\n"
           "uniform sampler2D glow;\n"
           "uniform vec2 origin;\n"
           "uniform ivec2 size;\n"
           "uniform float strength;\n"
           "out vec4 colour;\n"
           "const float screen_width = " +
           glsl(screen_width) + ", screen_height = " + glsl(screen_height) +
           ";\n"
           "vec3 at(sampler2D picture, int column, int line) { return texelFetch(picture, ivec2(column + 1, line + 1), "
           "0).rgb; }\n"
           // The pixel's beam: its Gaussian (`across`: 1 / its sigma, from its brightest
           // channel), summing to 1 over a line, at each channel's gain (crt.h's beam_gains).
           "vec3 beamed(float distance, vec3 c) {\n"
           "    float across = 1.0 / (" +
           glsl(crt.beam_narrowest) + " + " + glsl(crt.beam_widest - crt.beam_narrowest) +
           " * clamp(max(c.r, max(c.g, c.b)), 0.0, 1.0));\n"
           "    vec3 over = max(c - " +
           glsl(gains.from) +
           ", 0.0);\n"
           "    return c * (1.0 + " +
           glsl(gains.rise) + " * over * over) * exp(-0.5 * distance * distance * across * across) * across * " +
           glsl(1 / std::sqrt(2 * std::numbers::pi)) +
           ";\n"
           "}\n"
           "void main() {\n"
           "    int x = int(gl_FragCoord.x - origin.x), y = size.y - 1 - int(gl_FragCoord.y - origin.y);\n"
           // Across: the pixel to the left, and the share of the next one the beam blends in.
           "    float along = (float(x) + 0.5) * screen_width / float(size.x) - 0.5;\n"
           "    float left = floor(along), part = along - left;\n"
           "    float next = clamp((part - 0.5 + " +
           glsl(blend) + ") / " + glsl(2 * blend) +
           ", 0.0, 1.0);\n"
           "    int column = int(left);\n"
           // Down: the two scanlines about this row.
           "    float down = (float(y) + 0.5) * screen_height / float(size.y) - 0.5;\n"
           "    float above = floor(down), between = down - above;\n"
           "    int line = int(above);\n"
           "    vec3 first = mix(at(lit, column, line), at(lit, column + 1, line), next);\n"
           "    vec3 second = mix(at(lit, column, line + 1), at(lit, column + 1, line + 1), next);\n"
           "    vec3 tube = beamed(between, first) + beamed(1.0 - between, second);\n"
           "    vec3 glowing = mix(mix(at(glow, column, line), at(glow, column + 1, line), part),\n"
           "                       mix(at(glow, column, line + 1), at(glow, column + 1, line + 1), part), between);\n"
           "    tube = mix(tube, glowing, " +
           glsl(crt.glow) +
           " * strength);\n"
           "    float dim = " +
           glsl(crt.mask_dim) +
           " * strength, gain = 1.0 / (1.0 - dim / 2.0);\n"
           "    vec3 mask = (x / " +
           std::to_string(half_pitch) +
           ") % 2 == 1 ? vec3(1.0 - dim, 1.0, 1.0 - dim) : vec3(1.0, 1.0 - dim, 1.0);\n"
           "    tube *= mask * gain;\n"
           "    vec3 sharp = at(lit, x * " +
           std::to_string(screen_width) + " / size.x, y * " + std::to_string(screen_height) +
           " / size.y);\n"
           "    vec3 shown = mix(sharp, tube, strength);\n"
           "    colour = vec4(pow(clamp(shown, 0.0, 1.0), vec3(" +
           glsl(1 / crt.gamma) +
           ")), 1.0);\n"
           "}\n";
}

std::string sharp_fragment_shader(std::string_view version) {
    // No scaling happens here, so the texture must have at least size texels each way; a fetch
    // beyond it is undefined. At a height of 350, the bottom row of pixels reads texel row 349.
    return std::string(version) + "\n" + precision +
           "uniform sampler2D picture;\n"
           "uniform vec2 origin;\n"
           "uniform ivec2 size;\n"
           "out vec4 colour;\n"
           "void main() {\n"
           "    int x = int(gl_FragCoord.x - origin.x), y = size.y - 1 - int(gl_FragCoord.y - origin.y);\n"
           "    colour = vec4(texelFetch(picture, ivec2(x, y), 0).rgb, 1.0);\n"
           "}\n";
}

}  // namespace platform
