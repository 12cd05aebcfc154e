#include "startup/start.h"
#include "startup/warm_up.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/look/look.h"
#include "platform/output/recording.h"
#include "platform/output/video.h"
#include "platform/output/write_file.h"
#include "platform/system/give_back.h"
#include "platform/system/quoted.h"
#include "startup/backends.h"
#include "startup/from_picture.h"
#include "startup/option_table.h"
#include "startup/options.h"
#include "startup/palette_option.h"
#include "startup/system.h"

#ifndef FRACTAL_TREE_VERSION
#define FRACTAL_TREE_VERSION "unknown"
#endif

namespace startup {

namespace {

// The files a run can write (--save, --record, --video), and why this build cannot make the
// one named, if it cannot: both are said before anything is asked.
struct output_entry {
    platform::option_id option;
    platform::failure (*unavailable)(const std::string& path);
};
const output_entry outputs[] = {
    {platform::option_id::save, [](const std::string&) -> platform::failure { return std::nullopt; }},
    {platform::option_id::record, [](const std::string&) { return platform::recording::unavailable(); }},
    {platform::option_id::video,
     [](const std::string& path) { return platform::video_encoder::unavailable(*platform::video_format_of(path)); }},
};

// Text the user asked for on standard output; a failed write is an error, as it is for the
// standard tools (--help >/dev/full, into a closed standard output or a pipe nobody reads).
int print_answer(const std::string& text, const standard_streams& streams) {
    if (streams.output_was_closed) {
        std::fputs("fractal-tree: cannot write to standard output: it is closed\n", stderr);
        return 1;
    }
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "fractal-tree: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

platform::session_settings settings_of(const platform::option_values& given,
                                       std::shared_ptr<const platform::tone_palette> palette) {
    using platform::option_id;
    platform::session_settings settings;
    const std::uint64_t rate = given.number(option_id::rate);
    // Recorded without a pace, the drawing stops at every doubling of its count for a frame.
    settings.plan = {rate, given.given(option_id::record) && !rate};
    settings.again = given.given(option_id::again);
    settings.software = "fractal-tree " FRACTAL_TREE_VERSION;
    settings.save_scale = static_cast<int>(given.number(option_id::save_scale));
    if (const auto look = given.text(option_id::look)) settings.look = *platform::look_named(*look);
    settings.save_path = given.text(option_id::save);
    settings.record_path = given.text(option_id::record);
    if (const auto rect = given.text(option_id::view)) {
        const auto [width, height] = view_size(given);
        const platform::plane_rect asked = *platform::read_rect(*rect);
        const platform::plane_rect shown = platform::fitted_to(asked, width, height);
        if (platform::rect_text(shown) != platform::rect_text(asked))
            std::fprintf(stderr, "fractal-tree: the view is widened to %s to fit %d x %d pixels\n",
                         platform::rect_text(shown).c_str(), width, height);
        if (given.given(option_id::save)) settings.saved_view = platform::view{shown, width, height};
        if (const auto video = given.text(option_id::video))
            settings.video = platform::video_request{*video, platform::view{shown, width, height},
                                                     given.decimal(option_id::seconds, 8),
                                                     static_cast<int>(given.number(option_id::fps))};
        if (settings.video && settings.video->fps == 0) settings.video->fps = 30;
        settings.start_view = asked;
    }
    // Views shaded: the one saved, and those the window and the page show.
    settings.tones.shaded = given.given(option_id::shade);
    settings.attractor = given.given(option_id::attractor);
    {
        const auto [width, height] = view_size(given);
        platform::shading tone;
        tone.gamma = given.decimal(option_id::gamma, platform::default_gamma);
        tone.brightness = given.decimal(option_id::brightness, platform::default_brightness);
        tone.palette = std::move(palette);
        tone.hue_by_maps = given.given(option_id::hue_by);
        const auto oversample = static_cast<int>(given.number(option_id::oversample));
        settings.tones.shown = settings.tones.saved = tone;
        settings.tones.shown.oversample = oversample ? oversample : 1;
        // A saved picture twice as fine each way, where its samples fit.
        settings.tones.saved.oversample = oversample                                                  ? oversample
                                          : std::max(width, height) * 2 <= platform::most_view_pixels ? 2
                                                                                                      : 1;
        // Hued samples take twice the memory: as many as fit most_hued_samples (options.cpp
        // refuses a picture where one a pixel would not).
        const std::uint64_t pixels = std::uint64_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height);
        const auto samples = [pixels](int each) { return pixels * static_cast<unsigned>(each * each); };
        int& saved = settings.tones.saved.oversample;
        const int asked = saved;
        while (tone.hue_by_maps && saved > 1 && samples(saved) > platform::most_hued_samples) --saved;
        if (saved < asked && oversample && (given.given(option_id::save) || given.given(option_id::video)))
            std::fprintf(stderr,
                         "fractal-tree: '--hue-by maps' keeps 8 bytes a sample: the %dx%d picture is saved with "
                         "--oversample %d, not %d\n",
                         width, height, saved, asked);
    }
    return settings;
}

// Whether two names reach one file: the same file where both exist (through a link, a hard
// link or another spelling of its name), or the same place where it does not exist yet (a link
// to it counting as the place it names).
bool same_file(const std::string& first, const std::string& second) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::equivalent(path_of_argument(first), path_of_argument(second), error)) return true;
    const auto place = [](const fs::path& name) {
        std::error_code ignored;
        fs::path target = name;
        if (fs::is_symlink(fs::symlink_status(name, ignored))) {
            const fs::path named = fs::read_symlink(name, ignored);
            target = named.is_absolute() ? named : name.parent_path() / named;
        }
        return fs::weakly_canonical(fs::absolute(target, ignored), ignored);
    };
    return place(path_of_argument(first)) == place(path_of_argument(second));
}

}  // namespace

int end_out_of_memory() {
    platform::give_back_all();
    std::fputs("fractal-tree: out of memory\n", stderr);
    return 1;
}

started start(int argc, char* argv[], char* environment[]) {
    const standard_streams streams = prepare_standard_streams();
    // A picture saved before gives its replies and options first (--from).
    const auto from = from_picture(program_arguments(argc, argv));
    if (const auto* why = std::get_if<std::string>(&from)) {
        std::fprintf(stderr, "fractal-tree: %s\nTry 'fractal-tree --help' for more information.\n", why->c_str());
        return {nullptr, 2};
    }
    const picture_start& picture = std::get<picture_start>(from);
    const auto parsed = parse_options(picture.arguments);
    switch (parsed.what) {
        case parsed_options::action::help: return {nullptr, print_answer(usage(), streams)};
        case parsed_options::action::version:
            return {nullptr, print_answer("fractal-tree " FRACTAL_TREE_VERSION "\n", streams)};
        case parsed_options::action::bad:
            std::fprintf(stderr, "fractal-tree: %s\nTry 'fractal-tree --help' for more information.\n",
                         parsed.error.c_str());
            return {nullptr, 2};
        case parsed_options::action::run: break;
    }
    const options& chosen = parsed.chosen;
    for (std::size_t first = 0; first < std::size(outputs); ++first)
        for (std::size_t second = first + 1; second < std::size(outputs); ++second) {
            const auto one = chosen.given.text(outputs[first].option),
                       other = chosen.given.text(outputs[second].option);
            if (!one || !other || !same_file(*one, *other)) continue;
            std::fprintf(stderr,
                         "fractal-tree: options '%s' and '%s' name the same file\n"
                         "Try 'fractal-tree --help' for more information.\n",
                         option_row(outputs[first].option).name, option_row(outputs[second].option).name);
            return {nullptr, 2};
        }
    // The palette's file is read once, now, and refused as an option is.
    const auto palette = palette_given(chosen.given);
    if (const auto* why = std::get_if<std::string>(&palette)) {
        const bool own = std::find(picture.own.begin(), picture.own.end(), "--palette") != picture.own.end();
        std::fprintf(stderr, "fractal-tree: %s%s\nTry 'fractal-tree --help' for more information.\n", why->c_str(),
                     own ? " (the picture's own '--palette', from its Command)" : "");
        return {nullptr, 2};
    }
    for (const output_entry& output : outputs) {
        const auto path = chosen.given.text(output.option);
        if (!path) continue;
        if (const platform::failure why = output.unavailable(*path)) {
            std::fprintf(stderr, "fractal-tree: %s\n", why->c_str());
            return {nullptr, 1};
        }
    }
    // A save that cannot succeed is said before anything is asked, not after the drawing.
    for (const output_entry& output : outputs) {
        const auto path = chosen.given.text(output.option);
        if (!path) continue;
        if (const platform::failure why = platform::check_writable(*path)) {
            std::fprintf(stderr, "fractal-tree: cannot save %s: %s\n", platform::quoted(*path).c_str(), why->c_str());
            return {nullptr, 1};
        }
    }
    install_signal_handlers();
    chosen_backend shown = choose_backend(chosen, environment);
    if (!shown.made) return {nullptr, shown.exit_status};
    platform::session_settings settings =
        settings_of(chosen.given, std::get<std::shared_ptr<const platform::tone_palette>>(palette));
    settings.typed_ahead = picture.typed_ahead;
    auto run = std::make_unique<platform::session>(std::move(shown.made), std::move(settings));
    warm_up_the_engine();
    return {std::move(run)};
}

}  // namespace startup
