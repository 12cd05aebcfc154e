#include "engine/step_double.h"

namespace engine {

float redo_expression(double m1, float v1, double m2, float v2, double add) {
    // Each coefficient is a float held in a double: the conversions are exact.
    return extended_expression(static_cast<float>(m1), v1, static_cast<float>(m2), v2, static_cast<float>(add));
}

std::int16_t redo_logical(std::int16_t scale, float v, std::int16_t offset) {
    return extended_logical(scale, v, offset);
}

}  // namespace engine
