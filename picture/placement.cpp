// PlacePicture's arithmetic.
#include "picture/placement.h"

namespace picture {

namespace {
// Sums wrap to 16 bits: 32767 + 1 gives -32768, so the comparisons below see the wrapped value.
inline int16_t Add(int16_t a, int16_t b) {
    return static_cast<int16_t>(a + b);
}
inline int16_t Sub(int16_t a, int16_t b) {
    return static_cast<int16_t>(a - b);
}
inline int16_t Mul(int16_t a, int16_t b) {
    return static_cast<int16_t>(a * b);
}
} // namespace

QpxHeader PlacedHeader(QpxHeader header, int16_t requestX, int16_t requestY,
                       const ModeGeometry &geometry) {
    const auto pixelsPerByte = static_cast<int16_t>(geometry.pixelsPerByte);
    const auto bytesPerRow = static_cast<int16_t>(geometry.bytesPerRow);
    const auto maxX = static_cast<int16_t>(geometry.maxX);
    const auto maxY = static_cast<int16_t>(geometry.maxY);

    if (!header.PackedPixels()) {
        const auto rowLength = static_cast<int16_t>(header.rowLength);
        const int16_t firstByte = FloorDivide(requestX, pixelsPerByte);
        // Compared in whole video bytes: with 80 bytes per row, 8 pixels per byte and rowLength
        // 20, x 600 gives 75 + 20 > 80, so left becomes 480. The right field keeps its old value.
        if (Add(firstByte, rowLength) > bytesPerRow)
            header.left = Mul(Sub(bytesPerRow, rowLength), pixelsPerByte);
        else
            header.left = requestX;
    } else {
        // One less than the pixel count, as right is inclusive; taken before left is overwritten.
        const int16_t width = Sub(header.right, header.left);
        if (Add(requestX, width) > maxX) {
            header.left = Sub(maxX, width);
            header.right = maxX;
        } else {
            header.left = requestX;
            header.right = Add(requestX, width);
        }
    }

    const int16_t height = Add(Sub(header.bottom, header.top), 1);
    if (Sub(Add(requestY, height), 1) > maxY)
        header.top = Add(Sub(maxY, height), 1);
    else
        header.top = requestY;

    // Rows 2n and 2n+1 share an offset within their banks, so row 5 counts as 2; the odd bank's
    // 2000h is not added here.
    const int16_t rowPart = geometry.drawMethod == DrawMethod::TwoBank
                                ? Mul(FloorDivide(header.top, 2), bytesPerRow)
                                : Mul(header.top, bytesPerRow);
    // The unsigned cast undoes a signed wrap: row 479 at 80 bytes is held as -27216 and stored as
    // 38320.
    header.startOffset =
        static_cast<uint16_t>(Add(rowPart, FloorDivide(header.left, pixelsPerByte)));
    return header;
}

} // namespace picture
