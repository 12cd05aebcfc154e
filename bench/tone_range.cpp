// How the shading uses the range of brightness, and how sharp it keeps a dense curl: shaded
// posters of the run's points (the whole tree, a branch about 10x closer, a curl about 71x,
// and a tip about 2000x and a twig about 12000x, where the points are few) at gammas,
// brightnesses and spreads of density estimation. For each: the share of lit pixels in each
// quarter of the brightest channel's range, the share blown out (255), the quartiles of the
// lit pixels, and two figures against the same rectangle unshaded: the lit pixels over its
// lit pixels (1: no wider than the points), and its edges over their edges, each the sum of
// the steps between neighbouring pixels over the sum of their brightness (1: as sharp as the
// points).
//   tone_range [COUNT]     (default 4294967295, the longest run; colour 14)
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "platform/screen/pixels.h"
#include "platform/services/random.h"
#include "platform/session/session.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"
#include "tree/file_scope.h"
#include "tree/table.h"

namespace {

constexpr int colour = 14, width = 1280, height = 960, oversample = 2;

struct place {
    const char* name;
    platform::plane_rect rect;
};
// clang-format off
const place places[] = {
    {"whole", {-0.43, -0.11, 0.43, 0.53}},
    {"branch_10x", {-0.213, 0.188, -0.127, 0.2525}},
    {"curl_71x", {-0.16986, 0.22168, -0.15776, 0.23075}},
    {"tip_2150x", {-0.1640, 0.2260, -0.1636, 0.2263}},
    {"twig_12000x", {-0.16384, 0.226195, -0.16377, 0.2262475}},
};
const double gammas[] = {1, 1.5, 2, 2.5, 3, 4};
const double brightnesses[] = {0.5, 1, 1.5, 2, 4};
constexpr double never = std::numeric_limits<double>::infinity();
const platform::spreading spreads[] = {
    {6, 0.4, never},  // before: a pixel of 700 points still spread
    {0, 0.4, never},  // none
    {3, 0.4, never},
    {6, 0.4, 16},
    {3, 0.4, 8},
    {},  // the program's
    {3, 0.5, 16},
    {4, 0.5, 16},
    {3, 0.5, 32},
    {3, 0.4, 16},
    {4, 0.3, 16},
};
// clang-format on

struct figures {
    std::array<double, 4> quarters{};  // shares of the lit pixels, 1-63 .. 192-255
    std::array<int, 3> quartiles{};    // of the lit pixels' brightness
    double blown = 0, lit = 0, edges = 0;
};

// The brightest channel of each pixel of an RGB picture.
std::vector<int> brightest(const std::vector<std::uint8_t>& rgb) {
    std::vector<int> bright(rgb.size() / 3);
    for (std::size_t n = 0; n < bright.size(); ++n) bright[n] = std::max({rgb[3 * n], rgb[3 * n + 1], rgb[3 * n + 2]});
    return bright;
}

// The steps between neighbouring pixels (across and down) over the brightness.
double edges_of(const std::vector<int>& bright) {
    double steps = 0, sum = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const int here = bright[static_cast<std::size_t>(row) * width + column];
            sum += here;
            if (column + 1 < width)
                steps += std::abs(bright[static_cast<std::size_t>(row) * width + column + 1] - here);
            if (row + 1 < height) steps += std::abs(bright[static_cast<std::size_t>(row + 1) * width + column] - here);
        }
    return sum > 0 ? steps / sum : 0;
}

figures measure(const std::vector<int>& bright, const std::vector<int>& unshaded) {
    figures f;
    double lit = 0, unshaded_lit = 0;
    std::vector<int> lit_ones;
    for (std::size_t n = 0; n < bright.size(); ++n) {
        unshaded_lit += unshaded[n] > 0;
        if (bright[n] == 0) continue;
        ++lit;
        lit_ones.push_back(bright[n]);
        ++f.quarters[static_cast<std::size_t>(bright[n] / 64)];
        f.blown += bright[n] == 255;
    }
    for (double& quarter : f.quarters) quarter /= lit;
    std::sort(lit_ones.begin(), lit_ones.end());
    for (std::size_t n = 0; n < f.quartiles.size(); ++n) f.quartiles[n] = lit_ones[lit_ones.size() * (n + 1) / 4];
    f.blown /= lit;
    f.lit = lit / unshaded_lit;
    f.edges = edges_of(bright) / edges_of(unshaded);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const auto count = static_cast<std::uint32_t>(argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4294967295u);
    const platform::session run;
    tree::start_afresh(colour);
    const engine::walk_table table = tree::current_table();
    const std::uint32_t start_state = platform::rand_state();
    const platform::rgb lit = platform::colour_of(colour);
    const std::array<std::uint8_t, 3> rgb = {lit.red, lit.green, lit.blue};
    std::printf("%u points, colour %d, %d x %d pixels, %d x %d samples a pixel\n", count, colour, width, height,
                oversample, oversample);
    std::printf("%-12s %5s %4s %-10s %6s %6s %7s %7s %6s %-12s %5s %5s\n", "view", "gamma", "B", "spread", "1-63",
                "64-127", "128-191", "192-255", "255", "quartiles", "lit", "edges");
    for (const place& where : places) {
        const platform::view shown{platform::fitted_to(where.rect, width, height), width, height};
        platform::view_marks points(shown, false), samples(platform::samples_of(shown, oversample), true);
        engine::walk_view(table, start_state, count, points);
        engine::walk_view(table, start_state, count, samples);
        std::vector<int> unshaded(static_cast<std::size_t>(width) * height);
        for (std::size_t n = 0; n < unshaded.size(); ++n)
            unshaded[n] = points.lit(static_cast<std::int64_t>(n)) ? 255 : 0;

        struct setting {
            platform::shading tone;
            platform::spreading spread;
            figures found;
        };
        std::vector<setting> settings;
        for (const platform::spreading& spread : spreads)
            for (const double gamma : gammas)
                for (const double brightness : brightnesses)
                    settings.push_back({{gamma, brightness, oversample}, spread, {}});
        // A picture a thread at a time, on at most eight (the machine is shared).
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        std::vector<std::thread> workers;
        for (unsigned first = 0; first < threads; ++first)
            workers.emplace_back([&, first] {
                for (std::size_t n = first; n < settings.size(); n += threads)
                    settings[n].found =
                        measure(brightest(platform::shaded_picture(samples, rgb, settings[n].tone, settings[n].spread)),
                                unshaded);
            });
        for (std::thread& worker : workers) worker.join();
        for (const setting& each : settings) {
            const platform::spreading& s = each.spread;
            char spread[32];
            std::snprintf(spread, sizeof spread, s.stays_from < never ? "%g/%g<%g" : "%g/%g", s.widest, s.narrowing,
                          s.stays_from);
            const figures& f = each.found;
            std::printf("%-12s %5g %4g %-10s %5.1f%% %5.1f%% %6.1f%% %6.1f%% %5.2f%% %3d/%3d/%3d %5.2f %5.2f\n",
                        where.name, each.tone.gamma, each.tone.brightness, spread, 100 * f.quarters[0],
                        100 * f.quarters[1], 100 * f.quarters[2], 100 * f.quarters[3], 100 * f.blown, f.quartiles[0],
                        f.quartiles[1], f.quartiles[2], f.lit, f.edges);
        }
    }
}
