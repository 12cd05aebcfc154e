/*
 * Turns a picture into PNG bytes, and the bytes into a file. The kind of source is looked at first
 * and the look second, which matters for a screen only. save_picture goes through encode_picture,
 * except for a view whose marks may be used up: save_view_png encodes and writes that one itself.
 */
#include "platform/output/keep_picture.h"

#include <filesystem>
#include <new>

#include "platform/output/recipe.h"
#include "platform/output/write_file.h"

namespace platform {

namespace {

// A picture of the screen is kept at 640 x 350 or at 640N x 480N: N from the settings' width.
int kept_scale(const picture_settings& settings) {
    // 0 has encode_png write the screen unscaled; otherwise a width of 1920 gives 1920 / 640 = 3.
    return settings.width == screen_width && settings.height == screen_height ? 0 : settings.width / screen_width;
}

}  // namespace

png_words words_of(const picture_to_keep& picture, const std::string& file_name) {
    if (!picture.says_how) return {};
    return words_of(recipe_of(picture.made, picture.source, picture.settings), file_name);
}

std::vector<std::uint8_t> encode_picture(const picture_to_keep& picture, const std::string& file_name) {
    const png_words words = words_of(picture, file_name);
    if (const auto* shown = std::get_if<view_source>(&picture.source))
        return encode_view_png(*shown->marks, shown->colour, picture.settings.tone, words);
    const screen_pixels& screen = *std::get<screen_source>(picture.source).pixels;
    if (picture.settings.look == screen_look::crt) {
        const rgba_frame frame = make_frame(picture.source, picture.settings);
        return encode_frame_png(frame.pixels.data(), frame.width, frame.height, words);
    }
    return encode_png(screen, kept_scale(picture.settings), words);
}

failure save_picture(const picture_to_keep& picture, const std::string& path, const std::function<void(int)>& each_row,
                     view_marks* used_up) {
    // Only the file's own name goes into the words, without its folders.
    const std::string name = std::filesystem::path(path).filename().string();
    // The addresses are compared: marks other than the source's own, or none, leave the view to
    // the encoding below, which releases no counts.
    if (const auto* shown = std::get_if<view_source>(&picture.source); shown && used_up == shown->marks.get())
        return save_view_png(*used_up, shown->colour, picture.settings.tone, path, words_of(picture, name), each_row);
    try {
        const auto bytes = encode_picture(picture, name);
        // Memory that runs out comes as std::bad_alloc, so empty bytes mean another failure of
        // libpng's.
        if (bytes.empty()) return std::string("the picture could not be encoded");
        return write_file(path, bytes);
    } catch (const std::bad_alloc&) {
        return out_of_memory;
    }
}

}  // namespace platform
