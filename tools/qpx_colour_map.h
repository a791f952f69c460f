#pragma once
// Turning any PNG image into the raw pixel values of a screen mode: index for index when
// the image is indexed and its indices fit the mode; otherwise each colour mapped to the
// nearest (or, dithered, by error diffusion) of the mode's standard colours, of the 16 grey
// levels the catalogue loads, or of the image's own best 16 or 256 colours.

#include "display/host/png_file.h"
#include "picture/picture_library.h"
#include "tools/qpx_encoder.h"
#include "tools/qpx_format.h"

#include <array>
#include <optional>
#include <string>

namespace tools {

struct ColourOptions {
    int mode = 12;
    bool grey = false;    // the levels 4 x (a + 1), at most 63, of attributes 0-15
    bool palette = false; // write a palette block: the image's own colours (or, with
                          // grey, the grey levels), 16 or 256 of them
    bool dither = false;  // error diffusion instead of the nearest colour
};

struct MappedImage {
    IndexedPicture picture;
    // The colour every raw value stands for once the picture is shown (with its palette
    // loaded, if it has one); `colourCount` entries are in use.
    std::array<display::Rgb6, 256> colours{};
    int colourCount = 0;
    std::optional<picture::PaletteBlock> paletteBlock;
};

std::optional<MappedImage> MapImage(const display::PngImage &image, const ColourOptions &options,
                                    std::string &error);

// The colours the adapter shows for raw values 0 .. colours-1 right after it is set to
// `mode` (library numbering), read from the emulated adapter.
std::array<display::Rgb6, 256> StandardColours(int mode);

// The grey level of attribute a in the catalogue's palette: 4 x (a + 1), at most 63.
constexpr uint8_t GreyLevel(int attribute) {
    const int level = 4 * (attribute + 1);
    return static_cast<uint8_t>(level > 63 ? 63 : level);
}

} // namespace tools
