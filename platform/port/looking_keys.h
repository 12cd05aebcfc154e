#pragma once
// The keys that look while a view is shown, as gestures: `+` and `=` closer about the centre
// (1.25 times), `-` farther, the arrows a tenth of the view that way, Backspace the view before,
// Esc the screen. Every other key, and every key on the screen itself, stays a key.
#include <optional>

#include "platform/screen/keys.h"
#include "platform/view/gesture.h"

namespace platform {

constexpr double zoom_a_key = 1.25;
constexpr double pan_a_key = 0.1;

// The gesture of `key` on a view shown at width x height, or nothing where it is no such key.
std::optional<view_gesture> looking_key(const key_event& key, int width, int height);

}  // namespace platform
