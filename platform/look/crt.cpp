#include "platform/look/crt.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <thread>

#include "platform/screen/pixels.h"
#include "platform/system/row_bands.h"

namespace platform {

namespace {

struct light {
    float red = 0, green = 0, blue = 0;
};
light operator+(light a, light b) { return {a.red + b.red, a.green + b.green, a.blue + b.blue}; }
light operator*(light a, float k) { return {a.red * k, a.green * k, a.blue * k}; }
light mix(light a, light b, float t) { return a * (1 - t) + b * t; }

// The screen in light, a pixel at a time, and a copy of it blurred for the glow.
using light_picture = std::vector<light>;

light_picture in_light(const screen_pixels& screen, double gamma) {
    std::array<light, 16> colours;
    for (int n = 0; n < 16; ++n) {
        const rgb c = palette[n];
        const auto level = [gamma](std::uint8_t v) { return static_cast<float>(std::pow(v / 255.0, gamma)); };
        colours[n] = {level(c.red), level(c.green), level(c.blue)};
    }
    light_picture picture(screen.size());
    for (std::size_t n = 0; n < screen.size(); ++n) picture[n] = colours[screen[n] & 15];
    return picture;
}

// A Gaussian of `sigma` as weights from -radius to radius, summing to 1.
std::vector<float> gaussian(double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> weights(2 * radius + 1);
    double sum = 0;
    for (int n = -radius; n <= radius; ++n)
        sum += weights[n + radius] = static_cast<float>(std::exp(-0.5 * n * n / (sigma * sigma)));
    for (float& w : weights) w = static_cast<float>(w / sum);
    return weights;
}

// The picture blurred across and down, beyond its edges black.
light_picture blurred(const light_picture& picture, double across, double down) {
    const std::vector<float> row_weights = gaussian(across), column_weights = gaussian(down);
    const int row_reach = static_cast<int>(row_weights.size() / 2),
              column_reach = static_cast<int>(column_weights.size() / 2);
    light_picture rows(picture.size()), out(picture.size());
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            light sum;
            for (int n = -row_reach; n <= row_reach; ++n)
                if (x + n >= 0 && x + n < screen_width)
                    sum = sum + picture[y * screen_width + x + n] * row_weights[n + row_reach];
            rows[y * screen_width + x] = sum;
        }
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            light sum;
            for (int n = -column_reach; n <= column_reach; ++n)
                if (y + n >= 0 && y + n < screen_height)
                    sum = sum + rows[(y + n) * screen_width + x] * column_weights[n + column_reach];
            out[y * screen_width + x] = sum;
        }
    return out;
}

// Where an output column falls along the screen's rows: the pixel to its left (-1 beyond the
// first), the share of the next one the beam blends in, and the grille's colour over it.
struct column_place {
    int left;
    float next_share, sample_share;  // blended as the beam; and the plain share, for the glow
    light mask;
};

double beam_sigma(const crt_constants& crt, double light) {
    return crt.beam_narrowest + (crt.beam_widest - crt.beam_narrowest) * light;
}
// A Gaussian of `sigma` at `distance`, summing to 1 over a line.
double gaussian_at(double distance, double sigma) {
    return std::exp(-0.5 * distance * distance / (sigma * sigma)) / (sigma * std::sqrt(2 * std::numbers::pi));
}

// The beam's Gaussian at `distance` lines from its line's middle, for a pixel whose brightest
// channel has the light 0 to 1, as a table of 65 lights read between its entries.
constexpr int beam_steps = 64;
using beam_table = std::array<float, beam_steps + 2>;
beam_table beam_at(double distance, const crt_constants& crt) {
    beam_table table;
    for (int n = 0; n <= beam_steps; ++n)
        table[n] = static_cast<float>(gaussian_at(distance, beam_sigma(crt, n / double(beam_steps))));
    table[beam_steps + 1] = table[beam_steps];  // so that the brightest reads its own entry twice
    return table;
}
// Inlined into the loop over pixels: called there, it took the frame from 42 to 72 ms on one
// core.
[[gnu::always_inline]] inline light beamed(const beam_table& table, const beam_gain_curve& gains, light at) {
    const float brightest = std::max({at.red, at.green, at.blue});
    if (brightest <= 0) return {};  // most of a screen
    const float step = (brightest <= 0 ? 0 : brightest >= 1 ? 1 : brightest) * beam_steps;
    const int entry = static_cast<int>(step);
    const float weight = table[entry] + (table[entry + 1] - table[entry]) * (step - static_cast<float>(entry));
    const auto from = static_cast<float>(gains.from), rise = static_cast<float>(gains.rise);
    const auto gain = [&](float channel) {
        const float over = channel > from ? channel - from : 0;
        return weight * (1 + rise * over * over);
    };
    return {at.red * gain(at.red), at.green * gain(at.green), at.blue * gain(at.blue)};
}

}  // namespace

beam_gain_curve beam_gains(const crt_constants& crt) {
    // A field's light at full strength, over a line's distances and the grille's two columns:
    // the beam's two nearest lines, the glow's share of the field itself, clipped at the
    // brightest.
    constexpr int distances = 128;
    const double dim = crt.mask_dim, mask_gain = 1 / (1 - dim / 2);
    const double masks[] = {mask_gain, (1 - dim) * mask_gain};
    const auto beam = [&](double light, double distance) {
        const double sigma = beam_sigma(crt, light);
        return gaussian_at(distance, sigma) + gaussian_at(1 - distance, sigma);
    };
    const auto peak = [&](double light) { return light * ((1 - crt.glow) * beam(light, 0) * mask_gain + crt.glow); };
    const auto field = [&](double light, double gain) {
        double sum = 0;
        for (int d = 0; d < distances; ++d)
            for (const double mask : masks)
                sum += std::fmin(
                    1.0, light * ((1 - crt.glow) * gain * beam(light, (d + 0.5) / distances) * mask + crt.glow));
        return sum / (2 * distances);
    };
    beam_gain_curve curve;
    if (peak(1) <= 1 || field(1, 1) >= crt.brightest_kept) return curve;
    double low = 0, high = 1;
    for (int step = 0; step < 40; ++step) {
        const double light = (low + high) / 2;
        (peak(light) <= 1 ? low : high) = light;
    }
    curve.from = low;
    low = 0, high = 64;
    for (int step = 0; step < 40; ++step) {
        curve.rise = (low + high) / 2;
        (field(1, beam_gain(curve, 1)) < crt.brightest_kept ? low : high) = curve.rise;
    }
    curve.rise = high;
    return curve;
}

crt_light light_of(const screen_pixels& screen, const crt_constants& crt) {
    const light_picture lit = in_light(screen, crt.gamma);
    const light_picture glow = blurred(lit, crt.glow_across, crt.glow_down);
    const auto padded = [](const light_picture& picture) {
        std::vector<float> border(static_cast<std::size_t>(lit_width) * lit_height * 3);
        for (int row = 0; row < screen_height; ++row)
            for (int column = 0; column < screen_width; ++column) {
                const light& c = picture[static_cast<std::size_t>(row) * screen_width + column];
                float* p = &border[(static_cast<std::size_t>(row + 1) * lit_width + column + 1) * 3];
                p[0] = c.red, p[1] = c.green, p[2] = c.blue;
            }
        return border;
    };
    return {padded(lit), padded(glow)};
}

namespace {

// Out of light at the tube's gamma, from a table read by the light's square root: as fine
// near black, where the levels rise steeply, as near white.
constexpr int written_steps = 4096;
using written_levels = std::array<std::uint8_t, written_steps + 1>;
written_levels written_at(const crt_constants& crt) {
    written_levels written;
    for (int n = 0; n <= written_steps; ++n)
        written[n] = static_cast<std::uint8_t>(std::lround(255 * std::pow(n / double(written_steps), 2 / crt.gamma)));
    return written;
}

}  // namespace

std::vector<std::uint8_t> crt_picture(const screen_pixels& screen, int width, int height, const crt_constants& crt) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    const double strength = crt_strength(height, crt);
    if (strength <= 0) {
        // The exact pixels, as the sharp look scales them.
        const std::vector<std::uint8_t> numbers = scale_keeping_lit(screen, width, height);
        for (std::size_t n = 0; n < numbers.size(); ++n) {
            const rgb c = colour_of(numbers[n]);
            out[3 * n] = c.red, out[3 * n + 1] = c.green, out[3 * n + 2] = c.blue;
        }
        return out;
    }
    const auto s = static_cast<float>(strength);
    const crt_light shone = light_of(screen, crt);
    const auto at = [&](const std::vector<float>& picture, int column, int row) {
        const float* p = &picture[(static_cast<std::size_t>(row + 1) * lit_width + column + 1) * 3];
        return light{p[0], p[1], p[2]};
    };
    const std::vector<float>&lit_border = shone.lit, &glow_border = shone.glow;

    // Across: each output column's place; the grille in proportion to the strength, its loss
    // given back.
    const auto dim = static_cast<float>(crt.mask_dim * strength);
    const float mask_gain = 1 / (1 - dim / 2);
    const light magenta{mask_gain, (1 - dim) * mask_gain, mask_gain},
        green{(1 - dim) * mask_gain, mask_gain, (1 - dim) * mask_gain};
    const int half_pitch = std::max(1, crt.mask_pitch / 2);
    std::vector<column_place> columns(static_cast<std::size_t>(width));
    const double blend = std::fmax(crt.beam_blend, 1e-6);
    for (int x = 0; x < width; ++x) {
        const double along = (x + 0.5) * screen_width / width - 0.5;
        const double left = std::floor(along), part = along - left;
        const double next = std::fmin(std::fmax((part - 0.5 + blend) / (2 * blend), 0.0), 1.0);
        columns[x] = {static_cast<int>(left), static_cast<float>(next), static_cast<float>(part),
                      (x / half_pitch) % 2 ? green : magenta};
    }
    // Out of light at the tube's gamma: the monitor's table once, any other's each time.
    static const written_levels monitor_written = written_at(crt_monitor);
    const written_levels own_written = crt == crt_monitor ? written_levels{} : written_at(crt);
    const written_levels& written = crt == crt_monitor ? monitor_written : own_written;
    const auto write = [&](float v) {
        return written[v <= 0 ? 0 : v >= 1 ? written_steps : static_cast<int>(std::sqrt(v) * written_steps + 0.5f)];
    };
    const auto glow_share = static_cast<float>(crt.glow * strength);
    // The monitor's own gains once (they take a few milliseconds), any others each time.
    static const beam_gain_curve monitor_gains = beam_gains(crt_monitor);
    const beam_gain_curve gains = crt == crt_monitor ? monitor_gains : beam_gains(crt);

    const auto rows = [&](int top, int end) {
        for (int y = top; y < end; ++y) {
            // Down: the two scanlines about this row, and the beam's weights at their distances.
            const double down = (y + 0.5) * screen_height / height - 0.5;
            const double above = std::floor(down), part = down - above;
            const int line = static_cast<int>(above);
            const beam_table near_beam = beam_at(part, crt), far_beam = beam_at(1 - part, crt);
            const int sharp_row = screen_row_shown_at(y, height);
            std::uint8_t* row_out = &out[static_cast<std::size_t>(y) * width * 3];
            for (int x = 0; x < width; ++x) {
                const column_place& c = columns[x];
                const light first = mix(at(lit_border, c.left, line), at(lit_border, c.left + 1, line), c.next_share);
                const light second =
                    mix(at(lit_border, c.left, line + 1), at(lit_border, c.left + 1, line + 1), c.next_share);
                light tube = beamed(near_beam, gains, first) + beamed(far_beam, gains, second);
                const light glowing =
                    mix(mix(at(glow_border, c.left, line), at(glow_border, c.left + 1, line), c.sample_share),
                        mix(at(glow_border, c.left, line + 1), at(glow_border, c.left + 1, line + 1), c.sample_share),
                        static_cast<float>(part));
                tube = mix(tube, glowing, glow_share);
                tube = {tube.red * c.mask.red, tube.green * c.mask.green, tube.blue * c.mask.blue};
                const light sharp = at(lit_border, x * screen_width / width, sharp_row);
                const light shown = mix(sharp, tube, s);
                row_out[3 * x] = write(shown.red);
                row_out[3 * x + 1] = write(shown.green);
                row_out[3 * x + 2] = write(shown.blue);
            }
        }
    };
    in_bands_of_rows(height, rows);
    return out;
}

}  // namespace platform
