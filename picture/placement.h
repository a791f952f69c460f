#pragma once
// Placement: fits a picture's header to the position a show call asks for, in 16-bit signed
// arithmetic with divisions rounded down. It moves a picture left or up so that it stays on
// the screen, never right or down, and clips nothing.

#include "picture/picture_library.h"

#include <cstdint>

namespace picture {

// Whole-number division rounded down (towards minus infinity), as the 16-bit shifts of
// the placement arithmetic give it for negative numbers too.
inline int16_t FloorDivide(int16_t value, int16_t by) {
    if (by <= 0)
        by = 1;
    int quotient = value / by;
    if (value % by != 0 && value < 0)
        --quotient;
    return static_cast<int16_t>(quotient);
}

inline int16_t FloorModulo(int16_t value, int16_t by) {
    if (by <= 0)
        by = 1;
    return static_cast<int16_t>(value - FloorDivide(value, by) * by);
}

// The header placed with its left edge at requestX and top at requestY in the mode of
// `geometry`; changes left, top, startOffset and, for pixel-addressed pictures, right.
QpxHeader PlacedHeader(QpxHeader header, int16_t requestX, int16_t requestY,
                       const ModeGeometry &geometry);

} // namespace picture
