// Pictures made by the encoder, shown by the picture library: every mode and both planar
// kinds give back exactly the pixels intended, and the screen around them keeps its fill.
#include "qpx/qpl_packer.h"
#include "qpx/qpx_encoder.h"
#include "qpx/qpx_io.h"
#include "qpx/qpx_render.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

namespace qpx {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;
using test_support::TempFolder;

// Stripes, flat stretches and noise, so that rows come in both forms and runs cross the
// 256 limit on wide screens.
IndexedPicture Pattern(int width, int height, int colours, uint32_t seed) {
    // The pixels start as zeros, one byte each, row after row without padding, so pixel x, y is at
    // y * width + x.
    IndexedPicture pic{width, height, Bytes(static_cast<size_t>(width) * height)};
    uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The generator steps on every pixel, not only in noise rows, so the noise of a row
            // depends on its place and the seed alone. The unsigned arithmetic wraps at 32 bits by
            // design, and one seed gives the same picture on every run.
            state = state * 1103515245u + 12345u;
            uint8_t v;
            switch (y % 4) {
            case 0:
                // Taken from bit 16 upwards, because the low bits of a generator like this repeat
                // after a few steps. The remainder keeps the value below `colours`, as every
                // branch must.
                v = static_cast<uint8_t>((state >> 16) % colours);
                break; // noise
            case 1:
                v = static_cast<uint8_t>((x / 3) % colours);
                break; // narrow stripes
            case 2:
                // One value for the whole row, moving on every fourth row: row 2 is all 0, row 6
                // all 1, row 10 all 2, and round again at `colours`.
                v = static_cast<uint8_t>((y / 4) % colours);
                break; // flat
            default:
                // The left half is one long run of the highest value, the right half alternates 0
                // and 1, so a single row holds both a long run and pixels that never repeat. All
                // values are valid even with two colours.
                v = static_cast<uint8_t>(x < width / 2 ? colours - 1 : (x % 2));
                break;
            }
            pic.pixels[static_cast<size_t>(y) * width + x] = v;
        }
    }
    return pic;
}

fs::path WriteFile(const TempFolder &temp, const std::string &name, const Bytes &bytes) {
    const fs::path file = temp.Path() / name;
    // Tests call this in loops with one name, so a file left by the round before has to give way
    // to the new one.
    const auto written = WriteOutput(file.string(), bytes, true);
    // An ASSERT_ macro would not compile in a function that returns a value, so a failed write is
    // recorded here and the caller goes on with the path.
    EXPECT_TRUE(written) << written.Error();
    return file;
}

// Shows the picture over a screen of `fill` and checks every pixel of the screen.
void ExpectShownExactly(const fs::path &file, const std::optional<std::string> &name,
                        const IndexedPicture &pic, int mode, int left, int top, int fill,
                        const std::string &what) {
    // The request gives no position, so `left` and `top` have to be the home position the picture
    // was encoded with.
    RenderRequest request;
    request.file = file;
    request.name = name;
    request.mode = mode;
    request.fill = fill;
    const RenderOutcome outcome = RenderPicture(request);
    // This leaves only the helper, not the test that called it: the caller's loop goes on with its
    // next case, which is why each message carries `what`.
    ASSERT_TRUE(outcome.drawn) << what << ": " << outcome.failure;
    const auto frame = pc::CaptureIndexedFrame(*outcome.adapter);
    const auto same = CompareScreen(frame, pic.pixels, pic.width, pic.height, left, top, fill);
    EXPECT_TRUE(same) << what << ": " << same.Error();
}

// One way of encoding to test: `packed` becomes EncodeOptions::packedPixels. Below, the 16-colour
// modes 7, 8, 9 and 12 come both ways; modes 1, 2 and 13 come only unpacked.
struct Kind {
    int mode;
    bool packed;
};
constexpr Kind kKinds[] = {{1, false}, {2, false}, {7, false},  {7, true},  {8, false}, {8, true},
                           {9, false}, {9, true},  {12, false}, {12, true}, {13, false}};

// A place on a screen whose size is not known until the mode is, so 0 and -1 stand for values the
// test works out from the mode's geometry.
struct Placement {
    const char *what;
    int x, y, width, height; // width or height 0: the whole screen from x, y
};
// At one bit per pixel a video byte holds 8 pixels: x 3 to 39 starts in the middle of byte 0 and
// ends with byte 4, while x 9 to 10 touches neither edge of byte 1, so the neighbouring pixels in
// the byte must survive.
constexpr Placement kPlacements[] = {
    {"whole screen", 0, 0, 0, 0},
    {"odd position and size", 3, 5, 37, 11},
    {"inside one video byte", 9, 2, 2, 3},
    {"against the bottom right corner", -1, -1, 21, 7}, // -1: as far right or down as fits
};

TEST(RoundTrip, EveryModeAndKindGivesBackTheIntendedPixels) {
    TempFolder temp;
    for (const Kind &k : kKinds) {
        const auto g = ScreenGeometryOfMode(k.mode).value();
        for (const Placement &p : kPlacements) {
            // The size comes first, since a position of -1 is worked out from it. Only entries
            // with x and y of 0 or more may leave the size 0; with -1 the picture would be a pixel
            // wider than the screen.
            const int width = p.width ? p.width : g.width - p.x;
            const int height = p.height ? p.height : g.height - p.y;
            // In mode 12 the corner entry, 21 x 7, goes to x = 640 - 21 = 619 and y = 480 - 7 =
            // 473, so its last pixel is the last of the screen.
            const int x = p.x < 0 ? g.width - width : p.x;
            const int y = p.y < 0 ? g.height - height : p.y;
            // The seed changes with mode and position, so a picture left over from another case
            // would not pass for this one.
            const IndexedPicture pic = Pattern(width, height, g.colours, k.mode * 31 + x);
            EncodeOptions o;
            o.mode = k.mode;
            o.packedPixels = k.packed;
            o.homeX = x;
            o.homeY = y;
            const auto bytes = EncodePicture(pic, o);
            const std::string what =
                "mode " + std::to_string(k.mode) + (k.packed ? " packed, " : ", ") + p.what;
            ASSERT_TRUE(bytes) << what << ": " << bytes.Error();
            const fs::path file = WriteFile(temp, "PIC.QPX", *bytes);
            // Two fills, the lowest and the highest value of the mode: a stray pixel that happens
            // to equal one fill shows up against the other.
            for (const int fill : {0, g.colours - 1})
                ExpectShownExactly(file, std::nullopt, pic, k.mode, x, y, fill, what);
        }
    }
}

TEST(RoundTrip, PictureDrawnToAnotherPageIsTheOneCaptured) {
    struct Case {
        int mode, page;
    };
    // Each page is above 0, so a picture drawn to the first page regardless would be missed in the
    // capture if the asked page is the one shown.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{7, 7}, Case{8, 3}, Case{9, 1}}) {
        const auto g = ScreenGeometryOfMode(c.mode).value();
        const IndexedPicture pic = Pattern(33, 17, g.colours, 5);
        EncodeOptions o;
        o.mode = c.mode;
        o.homeX = 11;
        o.homeY = 13;
        const auto bytes = EncodePicture(pic, o);
        ASSERT_TRUE(bytes) << bytes.Error();
        TempFolder temp;
        RenderRequest request;
        request.file = WriteFile(temp, "PAGE.QPX", *bytes);
        request.mode = c.mode;
        request.page = c.page;
        // The value 1 exists in every mode here, even two-colour mode 2, and differs from cleared
        // memory.
        request.fill = 1;
        const RenderOutcome outcome = RenderPicture(request);
        ASSERT_TRUE(outcome.drawn) << outcome.failure;
        // The capture is not told a page: the adapter itself must be left showing the one that was
        // drawn to. The picture then covers x 11 to 43 and y 13 to 29, with the fill all round it.
        const auto frame = pc::CaptureIndexedFrame(*outcome.adapter);
        const auto same = CompareScreen(frame, pic.pixels, pic.width, pic.height, 11, 13, 1);
        EXPECT_TRUE(same) << "mode " << c.mode << " page " << c.page << ": " << same.Error();
    }
}

TEST(RoundTrip, ShownWhereAskedAsPlacementAllows) {
    struct Case {
        const char *what;
        int mode;
        bool packed;
        int width, atX, atY;
        int left, top; // where the library puts it
    };
    // Every picture is 9 rows high. At 8 pixels a byte, x 10 falls back to 8. In mode 13 a width
    // of 20 leaves 320 - 20 = 300 as the furthest left edge, so 310 becomes 300; in mode 7 row 195
    // becomes 200 - 9 = 191.
    const Case cases[] = {
        {"packed pixels start on the asked pixel", 12, true, 21, 3, 5, 3, 5},
        {"video bytes start on the byte that holds x", 12, false, 24, 10, 5, 8, 5},
        {"kept inside the right edge", 13, false, 20, 310, 0, 300, 0},
        {"kept inside the bottom", 7, false, 16, 0, 195, 0, 200 - 9},
        {"odd row in mode 1", 1, false, 8, 4, 5, 4, 5},
    };
    TempFolder temp;
    for (const auto &c : cases) {
        const auto g = ScreenGeometryOfMode(c.mode).value();
        const IndexedPicture pic = Pattern(c.width, 9, g.colours, 11);
        EncodeOptions o;
        o.mode = c.mode;
        o.packedPixels = c.packed;
        const auto bytes = EncodePicture(pic, o);
        ASSERT_TRUE(bytes) << c.what << ": " << bytes.Error();
        RenderRequest request;
        request.file = WriteFile(temp, "AT.QPX", *bytes);
        request.mode = c.mode;
        // Makes x and y count in place of the home position in the file, which the options above
        // leave at its default.
        request.placed = true;
        request.x = c.atX;
        request.y = c.atY;
        const RenderOutcome outcome = RenderPicture(request);
        ASSERT_TRUE(outcome.drawn) << c.what << ": " << outcome.failure;
        const auto frame = pc::CaptureIndexedFrame(*outcome.adapter);
        const auto same = CompareScreen(frame, pic.pixels, pic.width, pic.height, c.left, c.top, 0);
        EXPECT_TRUE(same) << c.what << ": " << same.Error();
    }
}

TEST(RoundTrip, TenFullParcelsAreDrawnWhole) {
    // 200 literal rows of 322 bytes, 20 to a parcel, each parcel exactly full.
    IndexedPicture pic{320, 200, Bytes(320u * 200u)};
    // Neighbours in a row differ by 7 modulo 256, so no two are equal and there is no run to
    // shorten: each row has to be stored literally, which the parcel count below relies on. Adding
    // the row number makes rows differ as well.
    for (size_t i = 0; i < pic.pixels.size(); ++i)
        pic.pixels[i] = static_cast<uint8_t>((i * 7 + i / 320) & 0xFF);
    EncodeOptions o;
    o.mode = 13;
    // 322 * 20 = 6440 bytes take 20 rows with nothing to spare, and 200 rows make 10 parcels. A
    // limit one byte smaller would fit only 19 rows and need an eleventh parcel, more than the
    // header's table holds.
    o.parcelBytes = 322 * 20;
    const auto bytes = EncodePicture(pic, o);
    ASSERT_TRUE(bytes) << bytes.Error();
    // lastParcel is an index that counts from 0, so 9 means ten parcels, the whole table.
    ASSERT_EQ(picture::ParseQpxHeader(*bytes)->lastParcel, 9);
    TempFolder temp;
    ExpectShownExactly(WriteFile(temp, "TEN.QPX", *bytes), std::nullopt, pic, 13, 0, 0, 5,
                       "ten parcels");
}

TEST(RoundTrip, FullScreenOfNoiseInParcelsOfTheLibrarysBufferSize) {
    // The largest pictures a mode 12 screen holds, plane by plane and packed: every parcel
    // but the last as near 32,768 bytes as whole rows allow.
    for (const bool packed : {false, true}) {
        IndexedPicture pic{640, 480, Bytes(640u * 480u)};
        uint32_t state = 7;
        for (auto &v : pic.pixels) {
            state = state * 1103515245u + 12345u;
            v = static_cast<uint8_t>((state >> 16) & 15);
        }
        // The mode is left at its default, which must be 12 for the 640 x 480 picture and the
        // check below.
        EncodeOptions o;
        o.packedPixels = packed;
        const auto bytes = EncodePicture(pic, o);
        ASSERT_TRUE(bytes) << bytes.Error();
        // At 4 bits a pixel the screen is 640 * 480 / 2 = 153,600 bytes. Four parcels of 32,768
        // hold 131,072, so noise, which hardly shrinks, needs at least five: index 4 or more.
        EXPECT_GE(picture::ParseQpxHeader(*bytes)->lastParcel, 4);
        TempFolder temp;
        ExpectShownExactly(WriteFile(temp, "BIG.QPX", *bytes), std::nullopt, pic, 12, 0, 0, 0,
                           packed ? "packed" : "plane by plane");
    }
}

TEST(RoundTrip, FiftyPicturesOfALibraryAreEachFoundAndShown) {
    TempFolder temp;
    std::vector<LibraryPicture> entries;
    std::vector<IndexedPicture> pictures;
    for (int k = 0; k < 50; ++k) {
        // Sizes, homes and kinds all vary with k, from 16 x 8 to 65 x 12, so that an entry mixed
        // up with another gives a visible mismatch.
        IndexedPicture pic = Pattern(16 + k, 8 + k % 5, 16, static_cast<uint32_t>(k));
        EncodeOptions o;
        o.homeX = k * 5;
        o.homeY = k * 3;
        o.packedPixels = k % 2 == 1;
        const auto bytes = EncodePicture(pic, o);
        ASSERT_TRUE(bytes) << bytes.Error();
        entries.push_back({"pic" + std::to_string(k), *bytes});
        // Moved only after encoding; the pixels are kept for the comparison once the library is
        // written.
        pictures.push_back(std::move(pic));
    }
    const auto library = PackLibrary(entries);
    ASSERT_TRUE(library) << library.Error();
    const fs::path file = WriteFile(temp, "FIFTY.QPL", *library);

    const auto report = ReportLibrary(file);
    ASSERT_TRUE(report) << report.Error();
    ASSERT_EQ(report->entries.size(), 50u);
    for (int k = 0; k < 50; ++k) {
        const auto &e = report->entries[k];
        // The names go in as "pic7", are reported as "PIC7" and are asked for below as "Pic7", so
        // the lookup must not depend on case. The order of the entries must be that of packing.
        EXPECT_EQ(e.name, "PIC" + std::to_string(k));
        ASSERT_TRUE(e.picture) << e.name << ": " << e.problem;
        // The length worked out from the header alone must equal the bytes that were packed, or
        // the entry leads to the wrong picture or a damaged one.
        EXPECT_EQ(TotalBytes(e.picture->header), entries[k].bytes.size());
        ExpectShownExactly(file, "Pic" + std::to_string(k), pictures[k], 12, k * 5, k * 3, 0,
                           e.name);
    }
}

TEST(RoundTrip, PaletteBlockIsWhatTheAdapterShowsOnceLoaded) {
    picture::PaletteBlock block;
    for (int i = 0; i < 16; ++i) {
        // Each register points to the table entry of its own number, so pixel value i shows entry
        // i directly. The entry's three components stay within 0 to 63, the range of 6 bits: value
        // 5 gives 58, 20, 33.
        block.paletteRegisters[i] = static_cast<uint8_t>(i);
        block.colourTable[3 * i] = static_cast<uint8_t>(63 - i);
        block.colourTable[3 * i + 1] = static_cast<uint8_t>(i * 4);
        block.colourTable[3 * i + 2] = 33;
    }
    const IndexedPicture pic = Pattern(24, 6, 16, 3);
    EncodeOptions o;
    o.paletteBlock = block;
    const auto bytes = EncodePicture(pic, o);
    ASSERT_TRUE(bytes) << bytes.Error();
    TempFolder temp;
    RenderRequest request;
    request.file = WriteFile(temp, "PAL.QPX", *bytes);
    request.loadPalette = true;
    const RenderOutcome outcome = RenderPicture(request);
    ASSERT_TRUE(outcome.drawn) << outcome.failure;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(outcome.adapter->ColourOfPixelValue(static_cast<uint8_t>(i)),
                  (pc::Rgb6{static_cast<uint8_t>(63 - i), static_cast<uint8_t>(i * 4), 33}))
            << i;
    const auto frame = pc::CaptureIndexedFrame(*outcome.adapter);
    const auto same = CompareScreen(frame, pic.pixels, pic.width, pic.height, 0, 0, 0);
    EXPECT_TRUE(same) << same.Error();

    // The block is read back a second way, from the file without drawing, and must equal what went
    // in byte for byte.
    const auto reported = ReportPictureFile(request.file);
    ASSERT_TRUE(reported && reported->paletteBlock) << reported.Error();
    EXPECT_EQ(*reported->paletteBlock, block);
}

TEST(RoundTrip, DamagedLibrariesAreReportedAndShownWithoutHarm) {
    // A library of three pictures of every kind, with bytes changed all over it: info and
    // render may fail, but give back an answer for every picture.
    std::vector<LibraryPicture> entries;
    const std::pair<int, bool> kinds[] = {{12, false}, {12, true}, {13, false}};
    for (int k = 0; k < 3; ++k) {
        const auto [mode, packed] = kinds[k];
        EncodeOptions o;
        o.mode = mode;
        o.packedPixels = packed;
        o.homeX = 5;
        o.homeY = 7;
        o.parcelBytes = 400;
        const auto bytes = EncodePicture(Pattern(60, 30, mode == 13 ? 256 : 16, k), o);
        ASSERT_TRUE(bytes) << bytes.Error();
        entries.push_back({"P" + std::to_string(k), *bytes});
    }
    // Stays intact: each round damages a fresh copy, so changes do not pile up from round to
    // round.
    const Bytes library = test_support::ValueOf(PackLibrary(entries));
    TempFolder temp;
    // A fixed seed, carried on through all rounds, damages the same bytes on every run, so a
    // failure can be repeated.
    uint32_t state = 99;
    for (int round = 0; round < 150; ++round) {
        Bytes damaged = library;
        // One to eight bytes are overwritten. A place may be hit twice or get the value it had, so
        // a round may change fewer bytes than it writes.
        for (int n = 0; n < 1 + round % 8; ++n) {
            state = state * 1103515245u + 12345u;
            const size_t at = (state >> 8) % damaged.size();
            damaged[at] = static_cast<uint8_t>(state >> 24);
        }
        const fs::path file = WriteFile(temp, "BAD.QPL", damaged);
        const auto report = ReportLibrary(file);
        // Damage to single entries belongs in the report; the report itself must still be given.
        ASSERT_TRUE(report) << report.Error();
        for (const char *name : {"P0", "P1", "P2"}) {
            // P0 and P1 were made for mode 12 and P2 for mode 13, so each picture is also asked
            // for in modes it does not fit. Mode 1 fits none of them.
            for (const int mode : {12, 13, 1}) {
                RenderRequest request;
                request.file = file;
                request.name = name;
                request.mode = mode;
                const RenderOutcome outcome = RenderPicture(request);
                // Either result will do, but a failure without a message will not.
                EXPECT_TRUE(outcome.drawn || !outcome.failure.empty());
            }
        }
    }
}

TEST(CompareScreen, FindsAWrongPixelInsideAndOutsideThePicture) {
    png::Image frame;
    frame.width = 8;
    frame.height = 4;
    // The fill 9 is not among the intended values 1 to 4, so picture and surroundings cannot be
    // confused.
    frame.pixels.assign(32, 9);
    const Bytes intended = {1, 2, 3, 4}; // 2 x 2 at (3, 1)
    for (const auto &[x, y, v] : {std::tuple{3, 1, 1}, {4, 1, 2}, {3, 2, 3}, {4, 2, 4}})
        frame.pixels[y * 8 + x] = static_cast<uint8_t>(v);
    const auto same = CompareScreen(frame, intended, 2, 2, 3, 1, 9);
    EXPECT_TRUE(same) << same.Error();
    // Index 2 * 8 + 4 is pixel 4,2, the bottom right one of the picture, where 4 is intended.
    frame.pixels[2 * 8 + 4] = 5;
    const auto inside = CompareScreen(frame, intended, 2, 2, 3, 1, 9);
    EXPECT_FALSE(inside);
    EXPECT_EQ(inside.Error(), "pixel 4,2 is 5 but should be 4");
    // Put right again first, so that the only wrong pixel left is 7,3, the last of the frame and
    // outside the picture.
    frame.pixels[2 * 8 + 4] = 4;
    frame.pixels[3 * 8 + 7] = 0;
    const auto outside = CompareScreen(frame, intended, 2, 2, 3, 1, 9);
    EXPECT_FALSE(outside);
    EXPECT_NE(outside.Error().find("pixel 7,3 is 0 but should be 9 (outside"), std::string::npos)
        << outside.Error();
}

TEST(RoundTrip, FailuresAreSaidInOneLine) {
    TempFolder temp;
    const IndexedPicture pic = Pattern(64, 64, 16, 1);
    EncodeOptions o;
    o.parcelBytes = 300;
    auto bytes = test_support::ValueOf(EncodePicture(pic, o));
    // At least three parcels, so the cut below leaves whole ones before the damaged last one: the
    // failure comes when part of the picture has already been read.
    ASSERT_GT(picture::ParseQpxHeader(bytes)->lastParcel, 1);
    bytes.resize(bytes.size() - 10); // the last parcel is cut short
    struct Case {
        const char *what;
        fs::path file;
        std::optional<std::string> name;
        const char *message;
    };
    const fs::path library = WriteFile(
        temp, "LIB.QPL",
        test_support::ValueOf(PackLibrary({{"A", test_support::ValueOf(EncodePicture(pic, {}))}})));
    // `message` is a piece of the expected text, not all of it. PIC.BIN holds the same shortened
    // bytes as CUT.QPX, yet the complaint must be about its name, so the extension has to be
    // judged before the contents.
    const Case cases[] = {
        {"cut short", WriteFile(temp, "CUT.QPX", bytes), std::nullopt, "errorCode 1"},
        {"missing", temp.Path() / "NONE.QPX", std::nullopt, "NONE.QPX: no such file"},
        {"missing library", temp.Path() / "NONE.QPL", "A", "NONE.QPL: no such file"},
        {"wrong extension", WriteFile(temp, "PIC.BIN", bytes), std::nullopt, "end in QPX or QPL"},
        {"name not there", library, "B", "no picture named B"},
        {"not a library", WriteFile(temp, "SHORT.QPL", Bytes(100, 1)), "A", "shorter than"},
    };
    for (const auto &c : cases) {
        RenderRequest request;
        request.file = c.file;
        request.name = c.name;
        const RenderOutcome outcome = RenderPicture(request);
        EXPECT_FALSE(outcome.drawn) << c.what;
        // Callers may use the adapter even when nothing was drawn, so it must be there after every
        // kind of failure, a missing file included.
        EXPECT_TRUE(outcome.adapter) << c.what << ": the screen is still written";
        EXPECT_NE(outcome.failure.find(c.message), std::string::npos)
            << c.what << ": " << outcome.failure;
        EXPECT_EQ(outcome.failure.find('\n'), std::string::npos) << c.what;
    }
}

} // namespace
} // namespace qpx
