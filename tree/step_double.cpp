#include "tree/step_double.h"

namespace tree {

float extended_expression(double m1, float v1, double m2, float v2, double add) {
    // Each coefficient is a float in a double: the conversions are exact.
    return static_cast<long double>(m1) * v1 + static_cast<long double>(m2) * v2 + static_cast<long double>(add);
}

std::int16_t extended_logical(std::int16_t scale, float v, std::int16_t offset) {
    return truncate_to_int16(static_cast<long double>(scale) * v + offset);
}

}  // namespace tree
