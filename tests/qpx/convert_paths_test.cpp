// qpx convert draws picture after picture on one adapter for each worker, and packs the
// screen's rows straight into the PNG's; its PNGs must be those of the general path, byte
// for byte: a new adapter for each picture, the screen captured whole, cut to the picture's
// rectangle, stretched when asked, and encoded. One worker draws every picture here, in an
// order that goes from mode to mode and from a whole screen to a small corner of one, so
// that anything the adapter kept from the picture before would show.
#include "qpx/convert_manifest.h"
#include "qpx/qpl_packer.h"
#include "qpx/qpx_encoder.h"
#include "qpx/qpx_render.h"
#include "qpx/screen_image.h"
#include "qpx/screen_palette.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qpx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Made {
    const char *name;
    int mode;
    bool packed;
    int x, y, width, height; // width 0: the whole screen
    bool paletteBlock;
};
// In the walk's order, which is the order of the names.
constexpr Made kPictures[] = {
    {"a01.qpx", 12, false, 0, 0, 0, 0, false},       {"a02.qpx", 12, false, 3, 5, 37, 11, false},
    {"a03.qpx", 13, false, 0, 0, 0, 0, false},       {"a04.qpx", 13, false, 9, 2, 2, 3, false},
    {"a05.qpx", 1, false, 3, 5, 37, 11, false},      {"a06.qpx", 2, false, 8, 2, 2, 1, false},
    {"a07.qpx", 7, true, 1, 1, 1, 1, false},         {"a08.qpx", 9, false, 619, 343, 21, 7, false},
    {"a09.qpx", 8, true, 4, 3, 38, 9, false},        {"a10.qpx", 12, false, 3, 5, 37, 11, true},
    {"a11.qpx", 12, false, 300, 150, 40, 20, false},
};

// Noise, stripes and flat stretches, so that rows neither repeat nor compress alike.
IndexedPicture Pattern(int width, int height, int colours, uint32_t seed) {
    IndexedPicture pic{width, height, Bytes(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int v = y % 3 == 0 ? int(seed >> 16) : y % 3 == 1 ? x / 3 : y / 2;
            pic.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v % colours);
        }
    return pic;
}

Bytes MakePicture(const Made &m) {
    const auto g = ScreenGeometryOfMode(m.mode).value();
    const IndexedPicture pic =
        Pattern(m.width ? m.width : g.width, m.width ? m.height : g.height, g.colours, m.mode);
    EncodeOptions o;
    o.mode = m.mode;
    o.packedPixels = m.packed;
    o.homeX = m.x;
    o.homeY = m.y;
    if (m.paletteBlock) {
        picture::PaletteBlock block;
        for (uint8_t k = 0; k < 17; ++k)
            block.paletteRegisters[k] = static_cast<uint8_t>((k * 5) & 0x3F);
        for (size_t k = 0; k < block.colourTable.size(); ++k)
            block.colourTable[k] = static_cast<uint8_t>((k * 7) & 0x3F);
        o.paletteBlock = block;
    }
    auto bytes = EncodePicture(pic, o);
    EXPECT_TRUE(bytes) << m.name << ": " << bytes.Error();
    return bytes ? *bytes : Bytes{};
}

struct Options {
    const char *args;
    bool rgb = false, screen = false, aspect = false, grey = false, noPalette = false;
};

// The general path: a new adapter, the whole screen captured, cut and stretched as asked;
// nothing when the picture cannot be drawn in the mode or lies outside the screen.
std::optional<Bytes> GeneralPath(const fs::path &file, const std::optional<std::string> &name,
                                 int mode, const Options &o) {
    RenderRequest request;
    request.file = file;
    request.name = name;
    request.mode = mode;
    if (o.grey)
        request.screenPalette = GreyScreenPalette();
    request.loadPalette = !o.noPalette;
    const RenderOutcome outcome = RenderPicture(request);
    if (!outcome.drawn)
        return std::nullopt;
    png::Image image = CaptureScreen(*outcome.adapter, o.rgb);
    const int width = image.width, height = image.height;
    const auto report = name ? ReportLibraryPicture(file, *name) : ReportPictureFile(file);
    EXPECT_TRUE(report) << report.Error();
    const auto &h = report->header;
    if (!o.screen && !CropToRectangle(image, h.left, h.top, h.right, h.bottom))
        return std::nullopt;
    if (o.aspect)
        StretchToFourThree(image, width, height);
    return png::EncodePng(image);
}

TEST(ConvertPaths, EveryPngIsTheGeneralPathsOnAnAdapterUsedForEveryPicture) {
    test_support::TempFolder temp("qpx-convert-paths");
    fs::create_directories(temp.Path() / "in");
    std::vector<LibraryPicture> inLibrary;
    for (const Made &m : kPictures) {
        const Bytes bytes = MakePicture(m);
        temp.Write(std::string("in/") + m.name, bytes);
        if (m.mode == 13 || m.paletteBlock)
            inLibrary.push_back({fs::path(m.name).stem().string(), bytes});
    }
    const auto library = PackLibrary(inLibrary);
    ASSERT_TRUE(library) << library.Error();
    temp.Write("in/b.qpl", *library);

    const Options cases[] = {
        {""},
        {"--screen", false, true},
        {"--rgb", true},
        {"--aspect", false, false, true},
        {"--rgb --screen --aspect", true, true, true},
        {"--palette grey --no-palette", false, false, false, true, true},
        {"--mode 13"},
        {"--mode 9 --screen", false, true},
    };
    int out = 0;
    for (const Options &o : cases) {
        const std::string folder = "out" + std::to_string(++out);
        const auto run = test_support::ProgramRun("/bin/sh", {"-c", "exec '" QPX_BINARY
                                                                    "' convert in -j 1 -q -o " +
                                                                        folder + " " + o.args})
                             .InFolder(temp.Path())
                             .Run();
        std::istringstream lines(
            test_support::ReadWholeFile(temp.Path() / folder / ManifestWriter::kCsvName));
        std::string line;
        std::getline(lines, line); // the header
        size_t rows = 0, drawn = 0;
        for (; std::getline(lines, line); ++rows) {
            const auto fields = SplitCsvLine(line);
            ASSERT_TRUE(fields && fields->size() >= 8) << line;
            const auto &f = *fields;
            const std::string &input = f[0], &picture = f[1], &mode = f[2], &output = f[5];
            const std::string &status = f[7];
            const std::optional<std::string> name =
                picture.empty() ? std::nullopt : std::optional(picture);
            const std::string what = std::string(o.args) + ": " + input + " " + picture;
            const auto want = GeneralPath(temp.Path() / input, name, std::stoi(mode), o);
            if (!want) {
                EXPECT_EQ(status, "failed") << what;
                continue;
            }
            ASSERT_EQ(status, "ok") << what << ": " << line << "\n" << run.standardError;
            const std::string png = test_support::ReadWholeFile(temp.Path() / folder / output);
            EXPECT_TRUE(png == std::string(want->begin(), want->end())) << what;
            ++drawn;
        }
        EXPECT_EQ(rows, std::size(kPictures) + inLibrary.size()) << o.args;
        EXPECT_GT(drawn, 2u) << o.args;
    }
}

} // namespace
} // namespace qpx
