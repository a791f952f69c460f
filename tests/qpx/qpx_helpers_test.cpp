// The small pieces qpx's commands are built from: SHA-256 for the manifests, the JSON
// writer, collision-free output names, and the screen images cut, stretched to 4:3 and
// shrunk for outputs and thumbnails.
#include "png/png_file.h"
#include "qpx/json_writer.h"
#include "qpx/output_names.h"
#include "qpx/screen_image.h"
#include "qpx/sha256.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qpx {
namespace {

std::span<const uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

TEST(Sha256, MatchesTheStandardsExamplesAtEveryPaddingBoundary) {
    struct Case {
        std::string text;
        const char *digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the block, so the padding takes a second one.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sha256Hex(Bytes(c.text)), c.digest) << c.text.size() << " bytes";
}

TEST(JsonWriter, WritesCommasKeysAndEscapesItself) {
    JsonWriter json;
    json.BeginObject()
        .Key("a")
        .Number(-3)
        .Key("list")
        .BeginArray()
        .Bool(true)
        .Null()
        .BeginObject()
        .EndObject()
        .EndArray()
        .Key("name")
        .String("q\"\\\x8E\n")
        .EndObject();
    EXPECT_EQ(json.Text(), R"({"a":-3,"list":[true,null,{}],"name":"q\"\\\u008e\u000a"})");
}

TEST(OutputNames, NeverGiveOneFileTwiceWhateverTheCase) {
    OutputNames names;
    EXPECT_EQ(FileNameOfPicture("A.B"), "A_B");
    EXPECT_EQ(FileNameOfPicture("\x8E"
                                "A"),
              "_A");
    EXPECT_EQ(FileNameOfPicture(""), "_");
    EXPECT_EQ(names.Reserve("A_B", ".png"), "A_B.png");
    EXPECT_EQ(names.Reserve("A_B", ".png"), "A_B-2.png");
    EXPECT_EQ(names.Reserve("a_b", ".png"), "a_b-3.png"); // apart on a case-folding disk too
    EXPECT_EQ(names.Reserve("A_B-2", ".png"), "A_B-2-2.png");
    // A file and a folder of one name cannot both be made.
    EXPECT_EQ(names.Reserve("lib/PAGE0", ".png"), "lib/PAGE0.png");
    EXPECT_EQ(names.Reserve("lib", ""), "lib-2");
    EXPECT_EQ(names.Reserve("x", ".png"), "x.png");
    EXPECT_EQ(names.Reserve("x.png/A", ".png"), "x.png-2/A.png");
    // A folder of its own is one no other file or folder has.
    EXPECT_EQ(names.ReserveFolder("lib"), "lib-3");
    EXPECT_EQ(names.ReserveFolder("x.png"), "x.png-3");
    EXPECT_EQ(names.ReserveFolder("new"), "new");
    EXPECT_EQ(names.ReserveFolder("new"), "new-2");
}

// A folder left for good forgets its names and is never written into again; a library's
// folder takes only its own pictures.
TEST(OutputNames, ClosedAndLibraryFoldersTakeNoOtherNames) {
    OutputNames names;
    EXPECT_EQ(names.Reserve("sub/a", ".png"), "sub/a.png");
    EXPECT_EQ(names.Reserve("sub/deep/a", ".png"), "sub/deep/a.png");
    names.CloseFolder("sub");
    EXPECT_EQ(names.Reserve("SUB/a", ".png"), "SUB-2/a.png");
    EXPECT_EQ(names.Reserve("sub/deep/a", ".png"), "sub-2/deep/a.png");
    EXPECT_EQ(names.Reserve("sub", ".png"), "sub.png"); // beside the folder, as before
    EXPECT_EQ(names.ReserveFolder("sub"), "sub-3");
    // A closed folder whose name was numbered is the one closed.
    EXPECT_EQ(names.Reserve("x", ".png"), "x.png");
    EXPECT_EQ(names.Reserve("x.png/c", ".png"), "x.png-2/c.png");
    names.CloseFolder("x.png");
    EXPECT_EQ(names.Reserve("x.png/c", ".png"), "x.png-3/c.png");

    const std::string lib = names.ReserveFolder("lib");
    EXPECT_EQ(names.ReserveInFolder(lib, "A", ".png"), "lib/A.png");
    EXPECT_EQ(names.ReserveInFolder(lib, "a", ".png"), "lib/a-2.png");
    EXPECT_EQ(names.Reserve("LIB/A", ".png"), "LIB-2/A.png");
    names.CloseReservedFolder(lib);
    EXPECT_EQ(names.ReserveFolder("Lib"), "Lib-3");
    // Closing what holds no name, or a folder never made, changes nothing.
    names.CloseFolder("never/made");
    names.CloseFolder("x.png/c.png");
    EXPECT_EQ(names.Reserve("never/made/a", ".png"), "never/made/a.png");
}

png::Image Numbered(int width, int height) {
    png::Image image;
    image.width = width;
    image.height = height;
    image.indexed = true;
    for (int i = 0; i < width * height; ++i)
        image.pixels.push_back(static_cast<uint8_t>(i));
    return image;
}

TEST(ScreenImage, StretchesEveryNonSquareModeToFourThree) {
    struct Case {
        int width, height, wantWidth, wantHeight;
    };
    const Case cases[] = {
        {640, 200, 640, 480}, {640, 350, 640, 480}, {320, 200, 640, 480},
        {720, 348, 720, 540}, {640, 480, 640, 480},
    };
    for (const auto &c : cases) {
        png::Image image = Numbered(c.width, c.height);
        StretchToFourThree(image, c.width, c.height);
        EXPECT_EQ(image.width, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(image.height, c.wantHeight) << c.width << "x" << c.height;
    }
    // Rows repeat nearest-neighbour: 200 rows to 480 give rows 0,0,0,1,1,2,...; each of
    // 320 columns twice.
    png::Image image = Numbered(320, 200);
    StretchToFourThree(image, 320, 200);
    const auto at = [&](int x, int y) { return image.pixels[y * image.width + x]; };
    EXPECT_EQ(at(0, 2), 0);
    EXPECT_EQ(at(0, 3), static_cast<uint8_t>(320));
    EXPECT_EQ(at(1, 0), 0);
    EXPECT_EQ(at(2, 0), 1);
    EXPECT_EQ(at(639, 479), static_cast<uint8_t>(199 * 320 + 319));
    // A part of such a screen is stretched by the same factors.
    png::Image part = Numbered(100, 50);
    StretchToFourThree(part, 640, 200);
    EXPECT_EQ(part.width, 100);
    EXPECT_EQ(part.height, 120);
}

// The stretched PNG, its rows packed as they are stretched, is the PNG of the stretched
// image: palette images at 1, 2, 4 and 8 bits, true colour, parts of a screen, and a 4:3
// screen, which stays as it is.
TEST(ScreenImage, FourThreePngIsThePngOfTheStretchedImage) {
    struct Case {
        int width, height, screenWidth, screenHeight;
        size_t colours; // 0: true colour
    };
    for (const Case c :
         {Case{320, 200, 320, 200, 4}, Case{640, 200, 640, 200, 2}, Case{37, 11, 640, 350, 16},
          Case{33, 7, 320, 200, 256}, Case{720, 348, 720, 348, 0}, Case{5, 3, 640, 200, 0},
          Case{64, 48, 640, 480, 16}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " of " << c.screenWidth
                                        << "x" << c.screenHeight << ", " << c.colours);
        png::Image image;
        image.width = c.width;
        image.height = c.height;
        image.indexed = c.colours > 0;
        for (size_t i = 0; i < c.colours; ++i)
            image.palette.push_back({static_cast<uint8_t>(i), 7, static_cast<uint8_t>(255 - i)});
        const size_t bytes = image.RowBytes() * size_t(c.height);
        for (size_t i = 0; i < bytes; ++i)
            image.pixels.push_back(
                static_cast<uint8_t>((i * 7 + i / 5) % (c.colours ? c.colours : 256)));
        png::Image stretched = image;
        StretchToFourThree(stretched, c.screenWidth, c.screenHeight);
        const std::vector<uint8_t> png = FourThreePng(image, c.screenWidth, c.screenHeight);
        EXPECT_FALSE(png.empty());
        EXPECT_EQ(png, png::EncodePng(stretched));
    }
}

TEST(ScreenImage, CropsToTheRectangleOnTheScreenAndShrinksByAveraging) {
    png::Image image = Numbered(10, 4);
    EXPECT_FALSE(CropToRectangle(image, 10, 0, 20, 3)); // wholly off the screen
    ASSERT_TRUE(CropToRectangle(image, 8, -5, 12, 1));  // clipped to 8..9 x 0..1
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{8, 9, 18, 19}));

    png::Image rgb;
    rgb.width = 4;
    rgb.height = 2;
    for (int i = 0; i < 8; ++i)
        rgb.pixels.insert(rgb.pixels.end(), 3, i % 2 ? 255 : 0); // black and white columns
    ShrinkToFit(rgb, 2);
    EXPECT_EQ(rgb.width, 2);
    EXPECT_EQ(rgb.height, 1);
    EXPECT_EQ(rgb.pixels, (std::vector<uint8_t>(6, 128))); // each the grey of its two
    ShrinkToFit(rgb, 100);                                 // fits already
    EXPECT_EQ(rgb.width, 2);
}

} // namespace
} // namespace qpx
