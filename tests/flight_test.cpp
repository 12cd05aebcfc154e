// A flight's path: the zoom at one speed in its logarithm, eased at both ends, from exactly the
// first rectangle to exactly the last, with the target in every frame and a centre that never
// turns back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/view/flight.h"

namespace {

using platform::plane_rect;

double width_of(const plane_rect& rect) { return rect.x1 - rect.x0; }
double height_of(const plane_rect& rect) { return rect.y1 - rect.y0; }

// clang-format off
const struct {
    const char* name;
    plane_rect from, to;
} flights[] = {
    // The whole screen (4:3) into a branch tip, a million times closer, off to one side.
    {"deep into a corner", {-0.43, -0.11, 0.43, 0.535}, {0.2812345, 0.4012345, 0.2812353, 0.4012351}},
    {"a little closer, about the middle", {-0.43, -0.11, 0.43, 0.535}, {-0.1, 0.1, 0.1, 0.25}},
    {"out to a wider view", {-0.1, 0.3, 0.0, 0.375}, {-1.05, -0.4, 0.95, 1.1}},
    {"into a view at the frame's edge", {0, 0, 4, 3}, {3.6, 0.1, 4.0, 0.4}},
};
// clang-format on

TEST(flight, begins_exactly_at_the_first_rectangle_and_ends_exactly_at_the_last) {
    for (const auto& f : flights) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(platform::flight_at(f.from, f.to, platform::flight_time(0, 240)), f.from);
        EXPECT_EQ(platform::flight_at(f.from, f.to, platform::flight_time(239, 240)), f.to);
    }
}

TEST(flight, zooms_one_way_keeps_the_shape_and_passes_the_geometric_mean_halfway) {
    for (const auto& f : flights) {
        SCOPED_TRACE(f.name);
        const bool closer = width_of(f.to) < width_of(f.from);
        const double shape = width_of(f.from) / height_of(f.from);
        plane_rect before = f.from;
        for (int frame = 1; frame < 240; ++frame) {
            const plane_rect now = platform::flight_at(f.from, f.to, platform::flight_time(frame, 240));
            EXPECT_EQ(width_of(now) < width_of(before), closer) << frame;
            EXPECT_NEAR(width_of(now) / height_of(now), shape, 1e-9 * shape) << frame;
            before = now;
        }
        // The scale goes in its logarithm, eased alike at both ends: halfway in time, halfway
        // in the logarithm.
        const plane_rect middle = platform::flight_at(f.from, f.to, 0.5);
        EXPECT_NEAR(width_of(middle), std::sqrt(width_of(f.from) * width_of(f.to)), 1e-9 * width_of(middle));
    }
}

TEST(flight, eases_in_and_out_and_zooms_fastest_in_the_middle) {
    const auto& f = flights[0];
    const auto zoom_of_step = [&](int frame) {
        const double t0 = platform::flight_time(frame, 240), t1 = platform::flight_time(frame + 1, 240);
        return std::log(width_of(platform::flight_at(f.from, f.to, t0)) /
                        width_of(platform::flight_at(f.from, f.to, t1)));
    };
    const double first = zoom_of_step(0), middle = zoom_of_step(119), last = zoom_of_step(238);
    EXPECT_LT(first, middle / 50);
    EXPECT_LT(last, middle / 50);
    // The whole zoom is ln(10^6) over 239 steps, and smoothstep's steepest slope is 1.5.
    EXPECT_NEAR(middle, 1.5 * std::log(width_of(f.from) / width_of(f.to)) / 239, 0.01 * middle);
}

TEST(flight, keeps_the_target_in_every_frame_and_moves_its_centre_along_one_line_never_back) {
    for (const auto& f : flights) {
        SCOPED_TRACE(f.name);
        const double target_x = (f.to.x0 + f.to.x1) / 2, target_y = (f.to.y0 + f.to.y1) / 2;
        const double start_x = (f.from.x0 + f.from.x1) / 2, start_y = (f.from.y0 + f.from.y1) / 2;
        const double way_x = target_x - start_x, way_y = target_y - start_y;
        double gone_before = 0, place_before = 1;
        for (int frame = 0; frame < 240; ++frame) {
            const plane_rect now = platform::flight_at(f.from, f.to, platform::flight_time(frame, 240));
            EXPECT_TRUE(now.x0 <= target_x && target_x <= now.x1 && now.y0 <= target_y && target_y <= now.y1) << frame;
            // How far along the way from the first centre to the target, and how far off it.
            const double x = (now.x0 + now.x1) / 2 - start_x, y = (now.y0 + now.y1) / 2 - start_y;
            const double length = std::hypot(way_x, way_y);
            const double gone = (x * way_x + y * way_y) / (length * length);
            EXPECT_NEAR((x * way_y - y * way_x) / length, 0, 1e-12 * width_of(f.from)) << frame;
            EXPECT_GE(gone, gone_before) << frame;
            gone_before = gone;
            // The target's place on the screen, as a share of the first frame's offset: it only
            // comes closer to the middle.
            const double place =
                std::abs(target_y - (now.y0 + now.y1) / 2) / height_of(now) / (std::abs(way_y) / height_of(f.from));
            EXPECT_LE(place, place_before * (1 + 1e-9)) << frame;
            place_before = place;
        }
        EXPECT_DOUBLE_EQ(gone_before, 1);
    }
}

TEST(flight, has_frames_for_its_seconds_at_its_rate_and_never_fewer_than_two) {
    // clang-format off
    const struct {
        double seconds;
        int fps, frames;
    } cases[] = {{8, 30, 240}, {1, 10, 10}, {10, 30, 300}, {0.5, 1, 2}, {600, 120, 72000}, {0.5, 3, 2}};
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(platform::flight_frames(c.seconds, c.fps), c.frames) << c.seconds << " s at " << c.fps;
}

TEST(flight, through_several_views_has_one_segment_each_its_ends_exactly_the_views) {
    const plane_rect whole{-0.43, -0.11, 0.43, 0.535}, closer{-0.1, 0.1, 0.1, 0.25}, closest{0.01, 0.15, 0.03, 0.165},
        aside{0.05, 0.15, 0.07, 0.165};
    // clang-format off
    const struct {
        std::vector<plane_rect> stops;
        int segment_frames, frames;
    } cases[] = {
        {{whole, closer}, 90, 90},                   // one segment: a flight of its own
        {{whole, closer, closest}, 90, 179},         // each end shared by the segments it joins
        {{whole, closer, closest, aside}, 3, 7},
        {{whole}, 90, 1},                            // no views to fly into: the one frame
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stops.size()) + " stops, " + std::to_string(c.segment_frames) + " frames each");
        const int frames = platform::flight_frames_through(c.stops.size(), c.segment_frames);
        ASSERT_EQ(frames, c.frames);
        for (std::size_t stop = 0; stop < c.stops.size(); ++stop)
            EXPECT_EQ(
                platform::flight_through(c.stops, c.segment_frames, static_cast<int>(stop) * (c.segment_frames - 1)),
                c.stops[stop])
                << stop;
        EXPECT_EQ(platform::flight_through(c.stops, c.segment_frames, frames - 1), c.stops.back());
        // Between the ends, each segment is the flight between its two stops, frame by frame.
        for (int frame = 1; frame + 1 < frames; ++frame) {
            const int segment = frame / (c.segment_frames - 1), at = frame % (c.segment_frames - 1);
            EXPECT_EQ(platform::flight_through(c.stops, c.segment_frames, frame),
                      platform::flight_at(c.stops[segment], c.stops[segment + 1],
                                          platform::flight_time(at, c.segment_frames)))
                << frame;
        }
    }
}

}  // namespace
