#pragma once
// A drawing cut into parts, as the session plans it and the program draws each part.
#include <cstdint>
#include <functional>

namespace platform {

// Where a part of a drawing lies in the whole: it starts after `before` of `whole` iterations.
struct drawing_part {
    std::uint64_t before = 0, whole = 0;
};

// Draws `count` iterations on from where the part before left the point and the generator.
using part_drawer = std::function<void(std::uint32_t count, const drawing_part& where)>;

}  // namespace platform
