#pragma once
// What a gesture on the picture (backend.h's view_gesture) makes of the view shown: the
// geometry of looking closer, apart from the drawing of a view.
#include <optional>
#include <span>

#include "platform/backend.h"
#include "platform/view.h"

namespace platform {

// The view after `gesture`, from `from` (nothing: the screen itself, where no view is shown).
// Nothing: the screen. A gesture that would take the view beyond its bounds (view.h: closer
// than the narrowest, wider than the widest, farther than the farthest coordinate) leaves it
// as it was.
std::optional<view> after_gesture(const std::optional<view>& from, const view_gesture& gesture);

// The view after all of `gestures` in turn: however many came since the last look, they make
// one view, and none of them is lost.
std::optional<view> after_gestures(std::optional<view> from, std::span<const view_gesture> gestures);

}  // namespace platform
