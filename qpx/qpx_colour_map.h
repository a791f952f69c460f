#pragma once
// Turning any PNG image into the raw pixel values of a screen mode: each colour mapped to the
// nearest (or, dithered, by error diffusion) of the mode's standard colours, of the 16 grey
// levels the catalogue loads, or of the image's own best 16 or 256 colours. A palette image
// is mapped by its colours like any other; its indices are kept as the values only when
// asked (keepIndices), or when its own palette becomes the picture's palette block.

#include "host/result.h"
#include "picture/picture_library.h"
#include "png/png_file.h"
#include "qpx/qpx_encoder.h"
#include "qpx/qpx_format.h"
#include "viewer/fixed_parts.h"

#include <array>
#include <optional>
#include <string>

namespace qpx {

struct ColourOptions {
    int mode = 12;
    bool grey = false;        // the levels 4 x (a + 1), at most 63, of attributes 0-15
    bool palette = false;     // write a palette block: the image's own colours (or, with
                              // grey, the grey levels), 16 or 256 of them
    bool dither = false;      // error diffusion instead of the nearest colour
    bool keepIndices = false; // a palette image's indices are the values, whatever colours
                              // the screen shows for them
};

struct MappedImage {
    IndexedPicture picture;
    // The colour every raw value stands for once the picture is shown (with its palette
    // loaded, if it has one); `colourCount` entries are in use.
    std::array<pc::Rgb6, 256> colours{};
    int colourCount = 0;
    std::optional<picture::PaletteBlock> paletteBlock;
    bool indicesKept = false; // the values are the image's indices, not mapped colours
};

// Fails, saying why, for a mode qpx does not know, an option the mode cannot have, or an
// image that is empty or larger than the screen.
host::Result<MappedImage> MapImage(const png::Image &image, const ColourOptions &options);

// Whether a screen on which raw value v shows `shown[v]` shows the picture as the mapping
// meant: every value in use shows its colour in `m.colours`, and (unless the picture was
// dithered or its indices kept) every pixel shows the colour nearest to the image's own
// (its grey level with `grey`). Fails with the first difference.
host::Result<void> CheckShownColours(const png::Image &image, const ColourOptions &options,
                                     const MappedImage &m, const std::array<pc::Rgb6, 256> &shown);

// The colours the adapter shows for raw values 0 .. colours-1 right after it is set to
// `mode` (library numbering), read from the emulated adapter.
std::array<pc::Rgb6, 256> StandardColours(int mode);

// The grey level of attribute a in the catalogue's palette, as the catalogue itself loads
// it (viewer/fixed_parts.h), as a 6-bit intensity.
constexpr uint8_t GreyLevel(int attribute) {
    return static_cast<uint8_t>(viewer::GreyLevel(attribute));
}

} // namespace qpx
