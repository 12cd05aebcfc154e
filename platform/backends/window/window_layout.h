#pragma once
// Where the picture goes in the window, and when the window's surface is a new one.

namespace platform {

// The largest 4:3 rectangle in a window of width x height, centred.
struct picture_place {
    int left, top, width, height;
};

constexpr picture_place place_picture(int width, int height) {
    int picture_width = width, picture_height = width * 3 / 4;
    if (picture_height > height) {
        picture_height = height;
        picture_width = height * 4 / 3;
    }
    return {(width - picture_width) / 2, (height - picture_height) / 2, picture_width, picture_height};
}

// A window surface as last drawn on. SDL gives a new surface after a resize or a change to
// full screen, and an allocator may give it the old one's address: a surface whose address
// or size differs is new, and the picture is drawn on it whole.
struct surface_identity {
    const void* address = nullptr;
    int width = 0, height = 0;
    constexpr bool operator==(const surface_identity&) const = default;
};

}  // namespace platform
