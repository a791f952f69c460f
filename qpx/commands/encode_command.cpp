// qpx encode: makes a picture for a screen mode from a PNG.
#include "pc/frame.h"
#include "png/png_file.h"
#include "qpx/commands/command.h"
#include "qpx/qpx_colour_map.h"
#include "qpx/qpx_encoder.h"
#include "qpx/qpx_format.h"
#include "qpx/qpx_render.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qpx {
namespace {

namespace fs = std::filesystem;

struct EncodeArgs {
    std::string in;
    std::string out;
    int mode = 12;
    bool packed = false;
    std::string home;
    bool grey = false;
    bool palette = false;
    bool dither = false;
    bool keepIndices = false;
    bool verify = false;
    bool force = false;
    size_t parcelBytes = picture::kParcelBufferBytes;
};

// The colour the screen shows for every raw value once the picture is drawn: with its own
// palette block loaded, or for grey pictures without one, with the grey levels loaded as the
// catalogue loads them.
std::array<pc::Rgb6, 256> ShownColours(pc::VideoAdapter &adapter, const ColourOptions &colours,
                                       const MappedImage &m) {
    if (colours.grey && !m.paletteBlock)
        LoadScreenPalette(adapter, GreyScreenPalette());
    std::array<pc::Rgb6, 256> shown{};
    for (int v = 0; v < 256; ++v)
        shown[v] = adapter.ColourOfPixelValue(static_cast<uint8_t>(v));
    return shown;
}

// Draws the new picture through the library twice, over a screen of the lowest and of the
// highest pixel value, and compares every pixel of the screen with what was intended: its
// raw value, and the colour it shows against the image's.
host::Result<void> VerifyPicture(const std::vector<uint8_t> &bytes, const png::Image &image,
                                 const ColourOptions &colours, const MappedImage &m,
                                 const EncodeOptions &o) {
    using Verified = host::Result<void>;
    const fs::path file = "VERIFY.QPX"; // held in memory: nothing of that name is looked for
    const auto g = ScreenGeometryOfMode(o.mode);
    for (const int fill : {0, g->colours - 1}) {
        RenderRequest request;
        request.file = file;
        request.standIn = std::span<const uint8_t>(bytes);
        request.mode = o.mode;
        request.fill = fill;
        request.loadPalette = m.paletteBlock.has_value();
        const auto outcome = RenderPicture(request);
        if (!outcome.drawn)
            return Verified::Failure("the library did not draw the picture: " + outcome.failure);
        const auto frame = pc::CaptureIndexedFrame(*outcome.adapter);
        if (const auto same = CompareScreen(frame, m.picture.pixels, m.picture.width,
                                            m.picture.height, o.homeX, o.homeY, fill);
            !same)
            return Verified::Failure("verify failed: " + same.Error());
        if (const auto shown =
                CheckShownColours(image, colours, m, ShownColours(*outcome.adapter, colours, m));
            !shown)
            return Verified::Failure("verify failed: " + shown.Error());
    }
    return {};
}

// The width and height an PNG's header gives, read before the image is decoded, so that an
// image no screen can hold is refused in plain words and never decoded.
std::optional<std::pair<uint32_t, uint32_t>> PngSize(const std::vector<uint8_t> &bytes) {
    constexpr size_t kWidthAt = 16, kHeightAt = 20; // in the IHDR chunk, after the signature
    constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < kHeightAt + 4 || !std::equal(kSignature, kSignature + 8, bytes.begin()) ||
        !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR"))
        return std::nullopt;
    const auto word = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
               uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    return std::pair(word(kWidthAt), word(kHeightAt));
}

int RunEncode(const EncodeArgs &a) {
    if (const auto writable = CheckWritable(a.out, a.force); !writable)
        return Fail(writable.Error());
    if (const auto named = CheckPictureOutputName(a.out, a.force); !named)
        return Fail(named.Error());
    const auto bytes = ReadInput(a.in);
    if (!bytes)
        return Fail(bytes.Error());
    const std::string shown = a.in == "-" ? std::string("standard input") : a.in;
    const auto g = ScreenGeometryOfMode(a.mode);
    if (!g)
        return Fail("mode " + std::to_string(a.mode) + " is not one of " + KnownModesText());
    const auto size = PngSize(*bytes);
    if (size && (size->first > static_cast<uint32_t>(g->width) ||
                 size->second > static_cast<uint32_t>(g->height)))
        return Fail(shown + ": an image of " + std::to_string(size->first) + " x " +
                    std::to_string(size->second) + " is larger than the " +
                    std::to_string(g->width) + " x " + std::to_string(g->height) +
                    " screen of mode " + std::to_string(a.mode));
    const auto image = png::DecodePng(*bytes);
    if (!image)
        return Fail(shown + " is not a PNG image qpx can read: " + image.Error());
    ColourOptions colours;
    colours.mode = a.mode;
    colours.grey = a.grey;
    colours.palette = a.palette;
    colours.dither = a.dither;
    colours.keepIndices = a.keepIndices;
    const auto mapped = MapImage(*image, colours);
    if (!mapped)
        return Fail(shown + ": " + mapped.Error());
    EncodeOptions options;
    options.mode = a.mode;
    options.packedPixels = a.packed;
    options.paletteBlock = mapped->paletteBlock;
    options.parcelBytes = a.parcelBytes;
    if (!a.home.empty() && !ParsePoint(a.home, options.homeX, options.homeY))
        return Fail("--home wants X,Y (two whole numbers), not \"" + a.home + "\"");
    const auto picture = EncodePicture(mapped->picture, options);
    if (!picture)
        return Fail(shown + ": " + picture.Error());
    if (a.verify) {
        const auto verified = VerifyPicture(*picture, *image, colours, *mapped, options);
        if (!verified)
            return Fail(shown + ": " + verified.Error(), kExitLibraryFailure);
    }
    if (const auto written = WriteOutput(a.out, *picture, a.force); !written)
        return Fail(written.Error());
    return kExitOk;
}

} // namespace

Subcommand AddEncodeCommand(CLI::App &app) {
    auto e = std::make_shared<EncodeArgs>();
    auto *encode = app.add_subcommand("encode", "Make a picture for a screen mode from a PNG");
    encode->add_option("IN", e->in, "PNG image, or -")->required();
    encode->add_option("-o,--output", e->out, "the picture to write, or -")->required();
    encode->add_option("--mode", e->mode, ModeHelp() + " (default 12)");
    encode->add_flag("--packed", e->packed,
                     "pixel-addressed picture (4-bit pixels) for modes 7, 8, 9 and 12");
    encode->add_option("--home", e->home, "X,Y of the picture's home position (default 0,0)");
    encode->add_flag("--grey", e->grey, "map to the catalogue's 16 grey levels");
    encode->add_flag("--palette", e->palette,
                     "store a palette block of the image's best 16 or 256 colours "
                     "(with --grey: of the grey levels)");
    encode->add_flag("--dither", e->dither, "error diffusion instead of the nearest colour");
    encode->add_flag("--keep-indices", e->keepIndices,
                     "a palette PNG's indices are the pixel values, whatever its colours");
    encode->add_flag("--verify", e->verify,
                     "draw the result through the library and fail unless every pixel is right "
                     "and shows the colour meant");
    encode->add_option("--parcel-bytes", e->parcelBytes,
                       "largest parcel to make, 4 to 32768 (default 32768)");
    encode->add_flag("--force", e->force, "overwrite an existing output file");
    return {encode, [e] { return RunEncode(*e); }};
}

} // namespace qpx
