/*
 * Turns a run of timed screens into an animated GIF held in memory. Screens given to add wait as
 * the pending one until a later, different screen fixes how long they were shown; write_pending
 * then cuts out the part that differs from the last written screen, scales it and hands it to
 * gif_writer. That class drives giflib and remembers the first failure, after which frames are
 * ignored and the result is empty. finish writes the closing screen and ends the stream, so it
 * comes last.
 */
#include "platform/output/recording.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/screen/pixels.h"

namespace platform {

namespace {

// giflib's write callback: UserData is the vector given to EGifOpen, and a returned count other
// than `length` would be taken as a failed write.
int append_to_vector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Bottom and right are one past the last pixel, so their differences are the height and width.
struct band {
    int top = 0, bottom = 0, left = 0, right = 0;  // screen pixels; empty when top == bottom
};

// The smallest rectangle of the screen that holds every pixel that differs.
band changed_band(const screen_pixels& before, const screen_pixels& after) {
    // Starts inside out, so the first differing row sets every edge. Differences at row 5, column
    // 10 and row 7, column 3 give rows 5 to 8 and columns 3 to 11, ends excluded.
    band found{screen_height, 0, screen_width, 0};
    for (int row = 0; row < screen_height; ++row) {
        const std::uint8_t* was = &before[static_cast<std::size_t>(row) * screen_width];
        const std::uint8_t* now = &after[static_cast<std::size_t>(row) * screen_width];
        if (std::memcmp(was, now, screen_width) == 0) continue;
        found.top = std::min(found.top, row);
        found.bottom = row + 1;
        // Neither scan needs a bound, because memcmp has just found a difference in this row.
        int first = 0, last = screen_width - 1;
        while (was[first] == now[first]) ++first;
        while (was[last] == now[last]) --last;
        found.left = std::min(found.left, first);
        found.right = std::max(found.right, last + 1);
    }
    // Without this, equal screens would return top at screen_height and bottom at 0, which doesn't
    // read as empty.
    if (found.bottom == 0) return {};
    return found;
}

}  // namespace

// One GIF stream: the header and the 16-colour palette, the frames given, the trailer.
class gif_writer {
public:
    gif_writer(int width, int height) {
        int error = 0;
        // giflib keeps the address of bytes_, so the writer must stay where it is; it can be
        // neither copied nor moved.
        gif_ = EGifOpen(&bytes_, append_to_vector, &error);
        if (!gif_) return;
        EGifSetGifVersion(gif_, true);
        GifColorType colours[16];
        for (int n = 0; n < 16; ++n) colours[n] = {palette[n].red, palette[n].green, palette[n].blue};
        ColorMapObject* map = GifMakeMapObject(16, colours);
        ok_ = map && EGifPutScreenDesc(gif_, width, height, 4, 0, map) == GIF_OK;
        GifFreeMapObject(map);
        // Played again and again, as shared animations are: the finished tree is held a
        // while before the growth starts over.
        ok_ = ok_ && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK;
        // Sub-block 1, then a loop count of 0 in two bytes, meaning without end.
        static const unsigned char loop_forever[] = {1, 0, 0};
        ok_ = ok_ && EGifPutExtensionBlock(gif_, 3, loop_forever) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
    }
    ~gif_writer() {
        // Only for a writer never closed: close() leaves gif_ null, so the stream isn't closed
        // twice.
        if (gif_) EGifCloseFile(gif_, nullptr);
    }
    gif_writer(const gif_writer&) = delete;
    gif_writer& operator=(const gif_writer&) = delete;

    // Rows of `width` colour numbers, placed at (left, top), shown for `delay` centiseconds.
    void frame(int left, int top, int width, int height, const std::vector<std::uint8_t>& pixels, std::uint64_t delay) {
        if (!ok_) return;
        GraphicsControlBlock control{};
        // Each frame stays on show under the next, which lets later frames carry only the changed
        // band.
        control.DisposalMode = DISPOSE_DO_NOT;
        // The format holds the delay in 16 bits: 70000 becomes 65535.
        control.DelayTime = static_cast<int>(std::min<std::uint64_t>(delay, 65535));
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const auto length = EGifGCBToExtension(&control, extension);
        ok_ = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
              EGifPutImageDesc(gif_, left, top, width, height, false, nullptr) == GIF_OK;
        for (int row = 0; ok_ && row < height; ++row)
            ok_ = EGifPutLine(gif_, const_cast<GifPixelType*>(&pixels[static_cast<std::size_t>(row) * width]), width) ==
                  GIF_OK;
    }

    // The whole stream, or nothing if any of it failed.
    std::vector<std::uint8_t> close() {
        // Closing writes the trailer into bytes_, so it must happen before they are moved out.
        if (gif_ && EGifCloseFile(gif_, nullptr) != GIF_OK) ok_ = false;
        gif_ = nullptr;
        if (!ok_) return {};
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    GifFileType* gif_ = nullptr;
    bool ok_ = false;
};

recording::recording(int scale)
    : scale_(scale), gif_(std::make_unique<gif_writer>(shown_width(scale), shown_height(scale))) {}

failure recording::unavailable() { return std::nullopt; }

recording::~recording() = default;

void recording::add(const screen_pixels& pixels, std::uint64_t centiseconds) {
    // A screen that comes too soon replaces the pending one but keeps its start time; an unchanged
    // one just lets it last longer. Were the gap 5, differing screens at 100, 103 and 110 would
    // write the one from 103, with a delay of 10.
    if (has_pending_ && (centiseconds < pending_at_ + min_frame_gap || pixels == pending_)) {
        if (centiseconds < pending_at_ + min_frame_gap) pending_ = pixels;
        return;
    }
    if (has_pending_) write_pending(centiseconds - pending_at_);
    pending_ = pixels;
    pending_at_ = centiseconds;
    has_pending_ = true;
}

void recording::write_pending(std::uint64_t delay) {
    // The first frame is the whole screen, so that every viewer starts from the same picture;
    // a frame that changes nothing is one pixel.
    band changed = any_written_ ? changed_band(written_, pending_) : band{0, screen_height, 0, screen_width};
    if (changed.top == changed.bottom) changed = {0, 1, 0, 1};
    const int height = shown_height(scale_);
    const int first_row = first_row_showing(changed.top, height);
    const int end_row = first_row_showing(changed.bottom, height);
    // At scale 2, columns 10 to 13 (end excluded) become left 20 and width 6, and the loop below
    // reads source columns 10, 10, 11, 11, 12, 12.
    const int left = changed.left * scale_, width = (changed.right - changed.left) * scale_;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * (end_row - first_row));
    for (int row = first_row; row < end_row; ++row) {
        const std::uint8_t* source =
            &pending_[static_cast<std::size_t>(screen_row_shown_at(row, height)) * screen_width];
        for (int column = 0; column < width; ++column)
            pixels[static_cast<std::size_t>(row - first_row) * width + column] = source[(left + column) / scale_] & 15;
    }
    gif_->frame(left, first_row, width, end_row - first_row, pixels, delay);
    // The next band is measured against what viewers now have on show.
    written_ = pending_;
    any_written_ = true;
}

std::vector<std::uint8_t> recording::finish(const screen_pixels& final_screen) {
    // A pending screen equal to the final one is skipped here, and so written once, with the long
    // hold.
    if (has_pending_ && pending_ != final_screen) write_pending(min_frame_gap);
    pending_ = final_screen;
    write_pending(hold_centiseconds);
    has_pending_ = false;
    return gif_->close();
}

}  // namespace platform
