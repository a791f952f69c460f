// libqpx through its C interface, as another program uses it: every decode against what the
// real `qpx render` writes for the same file and options, the kinds and listings against
// what the files hold, the failures with their codes, two threads at once, and silence on
// standard output and standard error.
#include "libqpx/qpx.h"

#include "png/png_file.h"
#include "qpx/qpl_packer.h"
#include "qpx/qpx_encoder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test_support::ReadWholeFile;

// unique_ptr calls this only for a non-null pointer, so a failed open closes nothing.
struct FileCloser {
    void operator()(qpx_file *f) const { qpx_close(f); }
};
// An image comes from the library's own allocation, so it goes back through the library and not
// through delete.
struct ImageFreer {
    void operator()(qpx_image *i) const { qpx_image_free(i); }
};
using File = std::unique_ptr<qpx_file, FileCloser>;
using Image = std::unique_ptr<qpx_image, ImageFreer>;

// A failure is recorded but does not end the test, because EXPECT carries on. The result is then
// empty, which is why callers check it before they use what it points to.
File OpenPath(const fs::path &path) {
    qpx_file *file = nullptr;
    qpx_error error{};
    EXPECT_EQ(qpx_open_path(path.c_str(), &file, &error), QPX_OK) << error.message;
    return File(file);
}

// The bytes need to live only for this call, as MemoryAndPathGiveTheSamePicture checks.
File OpenBytes(const Bytes &bytes) {
    qpx_file *file = nullptr;
    qpx_error error{};
    EXPECT_EQ(qpx_open_memory(bytes.data(), bytes.size(), &file, &error), QPX_OK) << error.message;
    return File(file);
}

// Returns an empty Image when decoding fails. The image is owned apart from the file, and index
// counts from 0 even for a file that holds a single picture.
Image Decode(const qpx_file *file, int index, const qpx_decode_options &options) {
    qpx_image *image = nullptr;
    qpx_error error{};
    EXPECT_EQ(qpx_decode(file, index, &options, &image, &error), QPX_OK) << error.message;
    return Image(image);
}

// A picture whose pixels differ from their neighbours, so that a shifted or dropped pixel
// shows: `colours` raw values, at an odd size and home position, so that rows begin and end
// inside video bytes.
Bytes MakePicture(int mode, int colours, bool packed = false, bool palette = false) {
    qpx::IndexedPicture picture;
    picture.width = 37;
    picture.height = 21;
    // The step along row y is 3 + y, so rows differ in rhythm as well as in their first value.
    // With 16 colours row 0 starts 0, 3, 6 and row 1 starts 5, 9, 13.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(static_cast<uint8_t>((x * 3 + y * 5 + x * y) % colours));
    qpx::EncodeOptions options;
    options.mode = mode;
    options.packedPixels = packed;
    // With eight pixels to a byte, column 13 is the sixth pixel of its byte, and the row ends
    // before column 50, two pixels into another. The listing tests expect these same numbers as
    // left and top.
    options.homeX = 13;
    options.homeY = 7;
    if (palette) {
        picture::PaletteBlock block;
        // 5 and 16 share no factor, so sixteen registers in a row get sixteen different values: 2,
        // 7, 12, 1 and so on.
        for (size_t i = 0; i < block.paletteRegisters.size(); ++i)
            block.paletteRegisters[i] = static_cast<uint8_t>((i * 5 + 2) % 16);
        // The bytes run 0, 7, 14, 22, 29: a step of 7, or 8 at every third byte, and the remainder
        // keeps them below 64.
        for (size_t i = 0; i < block.colourTable.size(); ++i)
            block.colourTable[i] = static_cast<uint8_t>((i * 7 + i / 3) % 64);
        options.paletteBlock = block;
    }
    return test_support::ValueOf(qpx::EncodePicture(picture, options));
}

// The pictures of the comparisons: every mode the library has a writer for, a
// pixel-addressed one, palette blocks of 16 and 256 colours; and a library of some of them.
struct Fixture {
    // Keep names short: a constexpr std::string cannot hold on to heap memory, so the text has to
    // fit inside the string object itself.
    std::string file;
    int mode;
    // How many raw values MakePicture uses: the pixels run from 0 to colours - 1.
    int colours;
    bool packed;
    bool palette;
};
// The order matters. MODE1, PACKED and PAL13 go into SET.QPL in the order they have here, and the
// tests below rely on their indexes 0, 1 and 2.
constexpr Fixture kPictures[] = {
    {"MODE1.QPX", 1, 4, false, false},     {"MODE2.QPX", 2, 2, false, false},
    {"MODE7.QPX", 7, 16, false, false},    {"MODE8.QPX", 8, 16, false, false},
    {"MODE9.QPX", 9, 16, false, false},    {"MODE12.QPX", 12, 16, false, false},
    {"MODE13.QPX", 13, 256, false, false}, {"PACKED.QPX", 12, 16, true, false},
    {"PAL12.QPX", 12, 16, false, true},    {"PAL13.QPX", 13, 256, false, true},
};

// The folder and its files are made once and shared by all tests of the suite. A file that a test
// adds stays there for the tests that run after it in the same process, so new names must not
// clash with those in kPictures or with SET.QPL.
class Libqpx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test_support::TempFolder("libqpx-test");
        std::vector<qpx::LibraryPicture> members;
        for (const Fixture &f : kPictures) {
            const Bytes bytes = MakePicture(f.mode, f.colours, f.packed, f.palette);
            folder_->Write(f.file, bytes);
            // The entry's name is the file name without its last four characters, so PAL13.QPX is
            // listed as PAL13.
            if (f.file == std::string("MODE1.QPX") || f.file == std::string("PAL13.QPX") ||
                f.file == std::string("PACKED.QPX"))
                members.push_back({f.file.substr(0, f.file.size() - 4), bytes});
        }
        // Packed after the loop, when all members have been collected. SET.QPL is the library that
        // the listing, lookup and damage tests start from.
        folder_->Write("SET.QPL", test_support::ValueOf(qpx::PackLibrary(members)));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static fs::path At(const std::string &name) { return folder_->Path() / name; }
    // ReadWholeFile gives a string. Converting each char to uint8_t keeps its eight bits even
    // where char is signed.
    static Bytes BytesOf(const std::string &name) {
        const std::string text = ReadWholeFile(At(name));
        return Bytes(text.begin(), text.end());
    }

    // `qpx render FILE [NAME] ARGS -o OUT`, which must draw; its PNG.
    static png::Image Render(const std::string &file, const std::string &name,
                             std::vector<std::string> args) {
        // The picture's name is an argument only for a library; for a single picture file it is
        // left out.
        std::vector<std::string> all = {"render", file};
        if (!name.empty())
            all.push_back(name);
        all.insert(all.end(), args.begin(), args.end());
        // Each call writes the same render.png, hence --force. The file is therefore read back
        // before the function returns, and the caller holds the decoded image, not the file.
        all.insert(all.end(), {"-o", "render.png", "--force"});
        // Run inside the shared folder, so that plain names such as given.txt and SET.QPL are
        // found there.
        const auto run = test_support::ProgramRun(QPX_BINARY, all).InFolder(folder_->Path()).Run();
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        return test_support::ReadPngFile(At("render.png"));
    }

    // A pointer, so that the folder is made when the suite starts and not when the program does.
    static test_support::TempFolder *folder_;
};
test_support::TempFolder *Libqpx::folder_ = nullptr;

// The palette choices of qpx render and how libqpx is asked for each.
struct PaletteCase {
    const char *what;
    // Added to the arguments of qpx render. They must ask for the same thing as the two fields
    // below, or the comparison means nothing.
    std::vector<std::string> qpxArgs;
    qpx_palette_choice choice;
    // Kept apart from choice because the two combine: the last case asks for greys and also leaves
    // out the picture's palette block.
    bool noPicturePalette;
};

// Five colours as red, green and blue bytes. That is fewer than a 16-colour picture uses, so the
// library and the program must also agree on the values from 5 up. Unequal parts such as 17, 34,
// 51 reveal swapped channels.
const uint8_t kGivenColours[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 128, 3, 17, 34, 51};

// Tests also pick entries by place: 0 is the default, 1 is grey and 4 is grey without the palette
// block. Add new cases at the end.
std::vector<PaletteCase> PaletteCases() {
    return {
        {"default", {}, QPX_PALETTE_DEFAULT, false},
        {"grey", {"--palette", "grey"}, QPX_PALETTE_GREY, false},
        {"given", {"--palette", "given.txt"}, QPX_PALETTE_GIVEN, false},
        {"no palette block", {"--no-palette"}, QPX_PALETTE_DEFAULT, true},
        {"grey, no palette block", {"--palette", "grey", "--no-palette"}, QPX_PALETTE_GREY, true}};
}

// Writes kGivenColours as the text file that the program reads, so both sides get their colours
// from one array.
void WriteGivenPalette(const test_support::TempFolder &folder) {
    std::string text = "# red green blue\n";
    // sizeof is 15 here, so k takes 0, 3, 6, 9 and 12 and gives five lines, the first being 255 0
    // 0. The + 2 keeps the last read inside the array.
    for (size_t k = 0; k + 2 < sizeof kGivenColours; k += 3)
        text += std::to_string(kGivenColours[k]) + " " + std::to_string(kGivenColours[k + 1]) +
                " " + std::to_string(kGivenColours[k + 2]) + "\n";
    folder.Write("given.txt", text);
}

// The image must be the PNG's pixels, and for an indexed one its palette too.
void ExpectSamePixels(const qpx_image &image, const png::Image &png, const std::string &what) {
    // The size is compared first, because the memcmp calls below take their length from the PNG
    // alone. A fatal failure leaves only this function; the calling test goes on.
    ASSERT_EQ(image.width, png.width) << what;
    ASSERT_EQ(image.height, png.height) << what;
    const size_t count = static_cast<size_t>(png.width) * png.height;
    if (image.format == QPX_FORMAT_RGB) {
        ASSERT_FALSE(png.indexed) << what;
        // Rows must follow each other without padding, or one memcmp over the whole picture would
        // not line up.
        ASSERT_EQ(image.stride, 3u * png.width) << what;
        ASSERT_EQ(0, std::memcmp(image.pixels, png.pixels.data(), 3 * count)) << what;
        return;
    }
    if (image.format == QPX_FORMAT_RGBA) {
        ASSERT_FALSE(png.indexed) << what;
        // The PNG has three bytes to a pixel and the image four, so pixels are compared one at a
        // time. The fourth byte must be 0xFF, fully opaque, throughout.
        for (size_t k = 0; k < count; ++k)
            ASSERT_TRUE(std::memcmp(&image.pixels[4 * k], &png.pixels[3 * k], 3) == 0 &&
                        image.pixels[4 * k + 3] == 0xFF)
                << what << ": pixel " << k % png.width << "," << k / png.width;
        return;
    }
    // Indexed pixels are one byte each, so the count of pixels is also the count of bytes.
    ASSERT_TRUE(png.indexed) << what;
    ASSERT_EQ(0, std::memcmp(image.pixels, png.pixels.data(), count)) << what;
    ASSERT_EQ(static_cast<size_t>(image.palette_size), png.palette.size()) << what;
    // A palette entry takes four bytes in the image, of which the first three are compared: colour
    // 2 starts at byte 8. EXPECT lets every wrong colour be reported, not just the first.
    for (size_t v = 0; v < png.palette.size(); ++v)
        EXPECT_EQ(0, std::memcmp(&image.palette[4 * v], png.palette[v].data(), 3))
            << what << ": colour " << v;
}

qpx_decode_options Options(qpx_format format, qpx_area area, const PaletteCase &palette) {
    qpx_decode_options options;
    // Fills in the defaults first, so that fields not set below, such as mode, hold a defined
    // value.
    qpx_decode_options_init(&options);
    options.format = format;
    options.area = area;
    options.palette = palette.choice;
    options.no_picture_palette = palette.noPicturePalette ? 1 : 0;
    // The colours go along with every choice, not only with QPX_PALETTE_GIVEN. If another choice
    // used them, its picture would no longer match the program's. The array is static, so the
    // pointer outlives the returned options.
    options.colours = kGivenColours;
    options.colour_count = sizeof kGivenColours / 3;
    return options;
}

// Each picture and each picture of a library, both image kinds, every palette choice: the
// whole screen is what qpx render writes, pixel for pixel and colour for colour.
TEST_F(Libqpx, DecodesTheScreenAsQpxRenderWritesIt) {
    // Has to come before the first Render with --palette given.txt, which reads this file from the
    // shared folder.
    WriteGivenPalette(*folder_);
    struct Source {
        std::string file;
        std::string name; // in the library
        int index;
    };
    std::vector<Source> sources;
    for (const Fixture &f : kPictures)
        sources.push_back({f.file, "", 0});
    // The program is asked by name and the library by index, so each pair must name the same entry
    // of SET.QPL.
    for (const auto &[name, index] : {std::pair{"MODE1", 0}, {"PACKED", 1}, {"PAL13", 2}})
        sources.push_back({"SET.QPL", name, index});
    // Ten files and three library entries make 13 sources. With five palette cases and two image
    // kinds that is 130 runs of the program, which makes this a slow test to extend.
    for (const Source &s : sources) {
        const File file = OpenPath(At(s.file));
        ASSERT_TRUE(file);
        for (const PaletteCase &palette : PaletteCases()) {
            for (const bool rgb : {true, false}) {
                auto args = palette.qpxArgs;
                args.push_back(rgb ? "--rgb" : "--indexed");
                const png::Image png = Render(s.file, s.name, args);
                // One RGB PNG serves both RGB and RGBA, so the program is not run again for the
                // second format.
                for (const qpx_format format : rgb ? std::vector{QPX_FORMAT_RGB, QPX_FORMAT_RGBA}
                                                   : std::vector{QPX_FORMAT_INDEXED}) {
                    const std::string what = s.file + " " + s.name + ", " + palette.what +
                                             ", format " + std::to_string(format);
                    const Image image =
                        Decode(file.get(), s.index, Options(format, QPX_AREA_SCREEN, palette));
                    ASSERT_TRUE(image) << what;
                    // The area is the whole screen, so the image starts at its corner although the
                    // picture itself lies at 13, 7.
                    EXPECT_EQ(image->left, 0);
                    EXPECT_EQ(image->top, 0);
                    ExpectSamePixels(*image, png, what);
                }
            }
        }
    }
}

// The demo catalogue's pages, as the catalogue shows them (on its greys, without the
// palette blocks) and with the defaults.
TEST_F(Libqpx, DecodesTheDemoCatalogueAsQpxRenderDoes) {
    const Bytes demo = [] {
        const std::string text = ReadWholeFile(QPX_DEMO_LIBRARY);
        return Bytes(text.begin(), text.end());
    }();
    // Written out for the program to read, while the library opens the same bytes from memory.
    folder_->Write("DEMO.QPL", demo);
    const File file = OpenBytes(demo);
    ASSERT_TRUE(file);
    ASSERT_EQ(qpx_picture_count(file.get()), 3);
    for (int page = 0; page < 3; ++page) {
        // The entry at index 0 is named PAGE0, and so on, so one number serves for both sides.
        const std::string name = "PAGE" + std::to_string(page);
        // The braces hold copies of the two cases, so they stay valid after the temporary lists
        // they come from are gone.
        for (const PaletteCase &palette : {PaletteCases()[0], PaletteCases()[4]}) {
            auto args = palette.qpxArgs;
            args.push_back("--rgb");
            const Image image =
                Decode(file.get(), page, Options(QPX_FORMAT_RGBA, QPX_AREA_SCREEN, palette));
            ASSERT_TRUE(image);
            ExpectSamePixels(*image, Render("DEMO.QPL", name, args), name + " " + palette.what);
        }
    }
}

// The picture's rectangle is that part of the screen, where the picture lies on it; the
// image says where, and the picture's size, as the listing gives it.
TEST_F(Libqpx, ThePicturesRectangleIsItsPartOfTheScreen) {
    for (const Fixture &f : kPictures) {
        const File file = OpenPath(At(f.file));
        for (const qpx_format format : {QPX_FORMAT_INDEXED, QPX_FORMAT_RGB, QPX_FORMAT_RGBA}) {
            const Image screen =
                Decode(file.get(), 0, Options(format, QPX_AREA_SCREEN, PaletteCases()[0]));
            const Image part =
                Decode(file.get(), 0, Options(format, QPX_AREA_PICTURE, PaletteCases()[0]));
            ASSERT_TRUE(screen && part);
            // The listing is the independent source for where the rectangle lies and how large it
            // is.
            qpx_picture_info info{};
            ASSERT_EQ(qpx_picture_info_of(file.get(), 0, &info, nullptr), QPX_OK);
            EXPECT_EQ(part->left, info.left) << f.file;
            EXPECT_EQ(part->top, info.top) << f.file;
            EXPECT_EQ(part->width, info.width) << f.file;
            EXPECT_EQ(part->height, info.height) << f.file;
            // Even for the rectangle alone, the image reports the width of the whole screen.
            EXPECT_EQ(part->screen_width, screen->width);
            EXPECT_EQ(part->mode, f.mode);
            // Bytes per pixel, for turning a column into a byte offset.
            const size_t bpp = format == QPX_FORMAT_RGBA ? 4 : format == QPX_FORMAT_RGB ? 3 : 1;
            EXPECT_EQ(part->stride, bpp * part->width);
            // Row y of the part is row top + y of the screen, starting left * bpp bytes in. With
            // top 7 and left 13 in RGB, row 0 is compared with screen row 7 from byte 39 on.
            for (int y = 0; y < part->height; ++y)
                ASSERT_EQ(0, std::memcmp(part->pixels + y * part->stride,
                                         screen->pixels + (part->top + y) * screen->stride +
                                             part->left * bpp,
                                         part->stride))
                    << f.file << " row " << y;
        }
    }
}

// A mode given draws the picture in that mode, as qpx render --mode does; the image then
// has that mode's screen.
TEST_F(Libqpx, DrawsInTheModeGiven) {
    const File file = OpenPath(At("MODE13.QPX"));
    // The picture holds values up to 255, while kPictures gives these modes 16 or 4 colours. Both
    // sides must bring the values down in the same way for the pixels to match.
    for (const int mode : {12, 1, 9}) {
        qpx_decode_options options = Options(QPX_FORMAT_RGBA, QPX_AREA_SCREEN, PaletteCases()[0]);
        options.mode = mode;
        const Image image = Decode(file.get(), 0, options);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->mode, mode);
        ExpectSamePixels(*image,
                         Render("MODE13.QPX", "", {"--mode", std::to_string(mode), "--rgb"}),
                         "MODE13.QPX in mode " + std::to_string(mode));
    }
}

// The bytes are copied when opened: the caller's buffer may change or go at once.
TEST_F(Libqpx, MemoryAndPathGiveTheSamePicture) {
    Bytes bytes = BytesOf("SET.QPL");
    const File fromMemory = OpenBytes(bytes);
    // Zeroing comes before freeing: a library that kept the pointer would then read zeros even if
    // the memory were still there. shrink_to_fit alone is only a request.
    std::fill(bytes.begin(), bytes.end(), 0);
    bytes.clear();
    bytes.shrink_to_fit();
    const File fromPath = OpenPath(At("SET.QPL"));
    ASSERT_TRUE(fromMemory && fromPath);
    for (int index = 0; index < 3; ++index) {
        const auto options = Options(QPX_FORMAT_RGBA, QPX_AREA_PICTURE, PaletteCases()[0]);
        const Image a = Decode(fromMemory.get(), index, options);
        const Image b = Decode(fromPath.get(), index, options);
        ASSERT_TRUE(a && b);
        // The sizes must agree first, as the memcmp below takes its length from a alone.
        ASSERT_EQ(a->height * a->stride, b->height * b->stride);
        EXPECT_EQ(0, std::memcmp(a->pixels, b->pixels, a->height * a->stride)) << index;
    }
}

// The kind is told by content, whatever the name says, with qpx info's reasons.
TEST_F(Libqpx, TellsTheKindByContentWithTheReason) {
    // Both new files carry the extension of the other kind, so an answer based on the name would
    // be wrong.
    folder_->Write("library-named.qpx", BytesOf("SET.QPL"));
    Bytes unmarked = BytesOf("MODE12.QPX");
    // Turns the mark QPX into XPX and leaves the rest of the header whole, so the file can be
    // recognised only by its header, which counts as a guess.
    unmarked[0] = 'X';
    folder_->Write("unmarked.qpl", unmarked);
    struct Case {
        const char *file;
        qpx_kind kind;
        // 1 when the kind was inferred, 0 when the mark settled it. A library is told by its
        // directory, so its answer is a guess as well.
        int guess;
        const char *reason;
        int count;
    };
    const Case cases[] = {
        {"MODE12.QPX", QPX_KIND_PICTURE, 0, "it begins with the mark QPX", 1},
        {"unmarked.qpl", QPX_KIND_PICTURE, 1, "it has no mark QPX, but its header makes sense", 1},
        {"library-named.qpx", QPX_KIND_LIBRARY, 1, "its directory makes sense", 3},
    };
    for (const Case &c : cases) {
        const File file = OpenPath(At(c.file));
        ASSERT_TRUE(file) << c.file;
        EXPECT_EQ(qpx_file_kind(file.get()), c.kind) << c.file;
        EXPECT_EQ(qpx_file_kind_is_guess(file.get()), c.guess) << c.file;
        EXPECT_STREQ(qpx_file_kind_reason(file.get()), c.reason) << c.file;
        EXPECT_EQ(qpx_picture_count(file.get()), c.count) << c.file;
    }
    // The same reason as qpx info gives.
    const auto info = test_support::ProgramRun(QPX_BINARY, {"info", "unmarked.qpl"})
                          .InFolder(folder_->Path())
                          .Run();
    EXPECT_NE(info.standardOutput.find("it has no mark QPX, but its header makes sense"),
              std::string::npos)
        << info.standardOutput;
}

// A library's entries in directory order with their names, offsets and headers; names are
// looked up as the picture library looks them up.
TEST_F(Libqpx, ListsALibrarysPicturesAndFindsThemByName) {
    const File file = OpenPath(At("SET.QPL"));
    // The raw file, from which the expected offsets are read without the library's help.
    const Bytes set = BytesOf("SET.QPL");
    struct Entry {
        const char *name;
        int mode;
        int packed;
        int palette;
    };
    const Entry entries[] = {{"MODE1", 1, 0, 0}, {"PACKED", 12, 1, 0}, {"PAL13", 13, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        qpx_picture_info info{};
        ASSERT_EQ(qpx_picture_info_of(file.get(), k, &info, nullptr), QPX_OK);
        EXPECT_STREQ(info.name, entries[k].name);
        // Six bytes come before the directory, and each entry has 12: eight for the name, then
        // four for the offset. Entry 1 thus has its offset at 6 + 12 + 8 = 26.
        const size_t at = 6 + 12 * static_cast<size_t>(k) + 8;
        // The offset is stored low byte first. The top byte is widened before the shift, because a
        // value of 128 or more shifted by 24 would not fit an int.
        EXPECT_EQ(info.offset, set[at] | set[at + 1] << 8 | set[at + 2] << 16 |
                                   static_cast<uint32_t>(set[at + 3]) << 24);
        EXPECT_EQ(info.recorded_mode, entries[k].mode);
        EXPECT_EQ(info.mode, entries[k].mode);
        EXPECT_EQ(info.packed_pixels, entries[k].packed);
        EXPECT_EQ(info.has_palette, entries[k].palette);
        // These four numbers are the home position and size set in MakePicture, the same for every
        // entry.
        EXPECT_EQ(info.left, 13);
        EXPECT_EQ(info.top, 7);
        EXPECT_EQ(info.width, 37);
        EXPECT_EQ(info.height, 21);
    }
    struct Lookup {
        const char *name;
        int index; // -1: none
    };
    // Letter case is ignored, but the name must match in full: MODE does not find MODE1, nor
    // PACKEDXY the shorter PACKED.
    const Lookup lookups[] = {
        {"MODE1", 0},     {"packed", 1}, {"Pal13", 2}, {"MODE", -1},
        {"PACKEDXY", -1}, {"", -1},      {"MODE1 ", 0}}; // filled up with blanks, as the library
                                                         // fills it
    for (const Lookup &l : lookups) {
        // Neither a valid index nor -1, so the check below proves that a failed lookup writes -1
        // itself.
        int index = 99;
        qpx_error error{};
        const qpx_status status = qpx_find_picture(file.get(), l.name, &index, &error);
        EXPECT_EQ(status, l.index < 0 ? QPX_ERROR_NO_PICTURE : QPX_OK) << l.name;
        EXPECT_EQ(index, l.index) << l.name;
    }
}

// An entry that no lookup reaches (a second entry of the same name) is listed with its name
// and offset, and refused for decoding rather than drawn as the first.
TEST_F(Libqpx, AnEntryNoLookupReachesIsRefused) {
    Bytes set = BytesOf("SET.QPL");
    // Names fill eight bytes and are padded with blanks, hence the three behind MODE1. The offset
    // after the name is left as it was.
    std::memcpy(&set[6 + 12 * 2], "MODE1   ", 8); // entry 2 takes entry 0's name
    const File file = OpenBytes(set);
    qpx_picture_info info{};
    qpx_error error{};
    // The call fails and still fills in the name and offset, so a listing can show the entry along
    // with the reason.
    EXPECT_EQ(qpx_picture_info_of(file.get(), 2, &info, &error), QPX_ERROR_NO_PICTURE);
    EXPECT_STREQ(info.name, "MODE1");
    EXPECT_NE(info.offset, 0u);
    EXPECT_NE(std::string(error.message).find("an earlier entry has the same name"),
              std::string::npos)
        << error.message;
    qpx_image *image = nullptr;
    // Null options are accepted here; the status concerns the entry and not the argument.
    EXPECT_EQ(qpx_decode(file.get(), 2, nullptr, &image, &error), QPX_ERROR_NO_PICTURE);
    EXPECT_EQ(image, nullptr);
}

// Each failure with its code, a message that says why, and nothing given back.
TEST_F(Libqpx, FailuresComeWithTheirCodeAndMessage) {
    fs::create_directory(At("folder.qpx"));
    // Opening a FIFO for reading normally blocks until someone writes, so a library that tried
    // would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(At("fifo.qpx").c_str(), 0600), 0);
    const Bytes whole = BytesOf("MODE12.QPX");
    // 100 bytes keep enough of the header for the file to open, so the damage shows only when it
    // is decoded.
    folder_->Write("CUT.QPX", Bytes(whole.begin(), whole.begin() + 100));
    folder_->Write("TEXT.QPX", std::string("not a picture\n"));
    Bytes pastEnd = BytesOf("SET.QPL");
    pastEnd.resize(pastEnd.size() - 50); // the last picture is cut short
    folder_->Write("SHORT.QPL", pastEnd);

    struct OpenCase {
        const char *file;
        qpx_status status;
        const char *said;
    };
    const OpenCase opens[] = {
        {"missing.qpx", QPX_ERROR_READ, "no such file"},
        {"folder.qpx", QPX_ERROR_READ, "folder"},
        {"fifo.qpx", QPX_ERROR_READ, "FIFO"}, // refused at once, never waited on
        {"TEXT.QPX", QPX_ERROR_NOT_QPX, "neither a QPX picture"},
    };
    for (const OpenCase &c : opens) {
        // A non-null value that is never followed: it shows that the library itself sets the
        // pointer to null on failure.
        qpx_file *file = reinterpret_cast<qpx_file *>(1);
        qpx_error error{};
        EXPECT_EQ(qpx_open_path(At(c.file).c_str(), &file, &error), c.status) << c.file;
        // The code in the error structure must be the one returned.
        EXPECT_EQ(error.code, c.status);
        EXPECT_EQ(file, nullptr) << c.file;
        EXPECT_NE(std::string(error.message).find(c.said), std::string::npos)
            << c.file << ": " << error.message;
    }
    qpx_file *none = nullptr;
    // Zero bytes are a valid argument with the wrong content, while a null pointer with a length
    // is a wrong argument. The calls here also pass no place for a message.
    EXPECT_EQ(qpx_open_memory("", 0, &none, nullptr), QPX_ERROR_NOT_QPX);
    EXPECT_EQ(qpx_open_memory(nullptr, 5, &none, nullptr), QPX_ERROR_ARGUMENT);
    EXPECT_EQ(qpx_open_path(nullptr, &none, nullptr), QPX_ERROR_ARGUMENT);
    EXPECT_EQ(qpx_open_path("x", nullptr, nullptr), QPX_ERROR_ARGUMENT);

    struct DecodeCase {
        const char *what;
        const char *file;
        int index;
        int mode;
        // An int and not the enumeration, so that a value outside it, such as 7, can be passed.
        int palette;
        int colourCount;
        qpx_status status;
        const char *said;
    };
    // Every file here opens; only decoding fails. Mode 5 is unknown and so an argument error,
    // while mode 3 is known but not drawn and has a code of its own.
    const DecodeCase decodes[] = {
        {"cut short", "CUT.QPX", 0, 0, QPX_PALETTE_DEFAULT, 0, QPX_ERROR_DAMAGED, "read failure"},
        {"library picture cut short", "SHORT.QPL", 2, 0, QPX_PALETTE_DEFAULT, 0, QPX_ERROR_DAMAGED,
         "PAL13"},
        {"no such index", "SET.QPL", 3, 0, QPX_PALETTE_DEFAULT, 0, QPX_ERROR_NO_PICTURE,
         "no picture 3"},
        {"negative index", "MODE12.QPX", -1, 0, QPX_PALETTE_DEFAULT, 0, QPX_ERROR_NO_PICTURE,
         "no picture -1"},
        {"unknown mode", "MODE12.QPX", 0, 5, QPX_PALETTE_DEFAULT, 0, QPX_ERROR_ARGUMENT,
         "mode 5 is not one of"},
        {"Hercules", "MODE12.QPX", 0, 3, QPX_PALETTE_DEFAULT, 0, QPX_ERROR_NOT_DRAWN, "Hercules"},
        {"no colours given", "MODE12.QPX", 0, 0, QPX_PALETTE_GIVEN, 0, QPX_ERROR_ARGUMENT,
         "1 to 256 colours"},
        {"too many colours", "MODE12.QPX", 0, 0, QPX_PALETTE_GIVEN, 257, QPX_ERROR_ARGUMENT,
         "1 to 256 colours"},
        {"unknown palette choice", "MODE12.QPX", 0, 0, 7, 0, QPX_ERROR_ARGUMENT,
         "palette choice 7"},
    };
    for (const DecodeCase &c : decodes) {
        const File file = OpenPath(At(c.file));
        ASSERT_TRUE(file) << c.what;
        qpx_decode_options options;
        qpx_decode_options_init(&options);
        options.mode = c.mode;
        options.palette = c.palette;
        options.colours = kGivenColours;
        // For 257 the array holds far fewer colours than claimed, so the count has to be refused
        // before any colour is read.
        options.colour_count = c.colourCount;
        qpx_image *image = reinterpret_cast<qpx_image *>(1);
        qpx_error error{};
        EXPECT_EQ(qpx_decode(file.get(), c.index, &options, &image, &error), c.status) << c.what;
        EXPECT_EQ(image, nullptr) << c.what;
        EXPECT_NE(std::string(error.message).find(c.said), std::string::npos)
            << c.what << ": " << error.message;
        // Without a place for the message, the same code.
        EXPECT_EQ(qpx_decode(file.get(), c.index, &options, &image, nullptr), c.status);
    }
    // The other pictures of a damaged library still decode.
    const File shortened = OpenPath(At("SHORT.QPL"));
    // Entry 0 lies before the bytes that were cut off, which touch only the last picture.
    qpx_image *image = nullptr;
    EXPECT_EQ(qpx_decode(shortened.get(), 0, nullptr, &image, nullptr), QPX_OK);
    qpx_image_free(image);
    // Null is allowed in both calls, as with free; the test passes if they return.
    qpx_close(nullptr);
    qpx_image_free(nullptr);
}

// Handles are independent and a handle may be shared: threads decoding at once get what a
// decode alone gives.
TEST_F(Libqpx, ThreadsDecodeAtOnce) {
    const File library = OpenPath(At("SET.QPL"));
    const File picture = OpenPath(At("PAL12.QPX"));
    // One options object is shared by all threads, which only read it.
    const auto options = Options(QPX_FORMAT_RGBA, QPX_AREA_SCREEN, PaletteCases()[1]);
    struct Job {
        const qpx_file *file;
        int index;
    };
    // Three jobs share the library handle, so its pictures are decoded at the same time through
    // one handle, next to a job on another file.
    const Job jobs[] = {
        {library.get(), 0}, {library.get(), 1}, {picture.get(), 0}, {library.get(), 2}};
    // Filled before any thread starts, as the result to compare with.
    std::vector<Bytes> alone;
    for (const Job &job : jobs) {
        const Image image = Decode(job.file, job.index, options);
        alone.emplace_back(image->pixels, image->pixels + image->height * image->stride);
    }
    // Sized in advance: each thread writes only its own element, and the vector itself never
    // changes while they run, so no lock is needed.
    std::vector<Bytes> together(std::size(jobs));
    std::vector<std::thread> threads;
    // k is captured by value, because the loop goes on counting while the thread runs. The rest is
    // captured by reference and must outlive the threads.
    for (size_t k = 0; k < std::size(jobs); ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 3; ++round) {
                qpx_image *image = nullptr;
                if (qpx_decode(jobs[k].file, jobs[k].index, &options, &image, nullptr) != QPX_OK)
                    return;
                together[k].assign(image->pixels, image->pixels + image->height * image->stride);
                qpx_image_free(image);
            }
        });
    // All threads must end before the results are read and before the objects they refer to go out
    // of scope.
    for (auto &t : threads)
        t.join();
    for (size_t k = 0; k < std::size(jobs); ++k)
        EXPECT_EQ(together[k], alone[k]) << "job " << k;
}

// Nothing reaches standard output or standard error, failures included.
TEST_F(Libqpx, SaysNothingOnStandardOutputOrError) {
    // Output is caught at descriptors 1 and 2, so text written past the C and C++ streams is seen
    // too.
    const fs::path said = At("said.txt");
    const int to = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before the descriptors are changed, as a fatal failure later would return with the
    // output still redirected.
    ASSERT_GE(to, 0);
    // Text the test framework has buffered must go out first, or it would land in the file and
    // count as the library's.
    std::fflush(stdout);
    std::fflush(stderr);
    // Copies of the real descriptors, to put back afterwards. Until then no assertion is made,
    // since its message would end up in the file.
    const int out = ::dup(1), err = ::dup(2);
    ::dup2(to, 1);
    ::dup2(to, 2);
    for (const char *name : {"SET.QPL", "MODE12.QPX", "missing.qpx", "TEXT.QPX", "CUT.QPX"}) {
        qpx_file *file = nullptr;
        // A refused open is one of the cases: it must be silent too, and it leaves no handle to
        // close.
        if (qpx_open_path(At(name).c_str(), &file, nullptr) != QPX_OK)
            continue;
        // Goes one past the pictures on either side: -1 to 3 for a library of three, so that
        // refused indexes are covered.
        for (int index = -1; index <= qpx_picture_count(file); ++index) {
            qpx_image *image = nullptr;
            qpx_decode_options options;
            qpx_decode_options_init(&options);
            for (const int mode : {0, 3, 4}) {
                options.mode = mode;
                (void)qpx_decode(file, index, &options, &image, nullptr);
                // Called after failures as well, when image is null and there is nothing to free.
                qpx_image_free(image);
            }
        }
        qpx_close(file);
    }
    // Flushed while the file is still in place, so that anything the library left in a buffer is
    // caught there and not sent to the real output.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(out);
    ::close(err);
    ::close(to);
    // Compared only after the descriptors are back, so that a failure can be read on the real
    // output.
    EXPECT_EQ(ReadWholeFile(said), "");
}

TEST(LibqpxVersion, TheLibraryIsTheHeadersVersion) {
    // The function answers for the library that was linked, the macro for the header compiled
    // here; a mismatch means the two do not belong together.
    EXPECT_EQ(qpx_version(), static_cast<unsigned>(QPX_VERSION));
    EXPECT_EQ(std::string(qpx_version_string()), std::to_string(QPX_VERSION_MAJOR) + "." +
                                                     std::to_string(QPX_VERSION_MINOR) + "." +
                                                     std::to_string(QPX_VERSION_PATCH));
    // Relies on the codes being consecutive with QPX_ERROR_MEMORY as the last. A code added behind
    // it is checked only once this bound is moved.
    for (int status = QPX_OK; status <= QPX_ERROR_MEMORY; ++status)
        EXPECT_STRNE(qpx_status_text(static_cast<qpx_status>(status)), "unknown status");
}

} // namespace
