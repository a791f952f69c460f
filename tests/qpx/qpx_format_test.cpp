// What the tools add to the picture library's definitions: a picture's length from its
// header, names of directory entries, and the screen of every mode in pixels and raw values.
#include "qpx/qpx_format.h"

#include <gtest/gtest.h>

namespace qpx {
namespace {

TEST(TotalBytes, HeaderPaletteAndTheParcelsTheTableHolds) {
    picture::QpxHeader h;
    for (auto &entry : h.parcelTable)
        entry = {1, 1000};
    h.parcelTable[1].byteCount = 65535;
    struct Case {
        const char *what;
        uint8_t flags, lastParcel;
        int lastInTable;
        uint64_t total;
    };
    const Case cases[] = {
        {"one parcel", 0, 0, 0, 80 + 1000},
        {"three parcels, palette block", picture::qpx_flags::HasPalette, 2, 2,
         865 + 1000 + 65535 + 1000},
        {"all ten", 0, 9, 9, 80 + 9 * 1000 + 65535},
        {"damaged count: never past the tenth entry", 0, 200, 9, 80 + 9 * 1000 + 65535},
    };
    for (const Case &c : cases) {
        h.flags = c.flags;
        h.lastParcel = c.lastParcel;
        EXPECT_EQ(LastParcelInTable(h), c.lastInTable) << c.what;
        EXPECT_EQ(TotalBytes(h), c.total) << c.what;
    }
}

std::string Text(const std::array<uint8_t, picture::kPictureNameBytes> &name) {
    return std::string(name.begin(), name.end());
}

TEST(EntryNames, ShownWithoutFillingBlanksAndLookedUpInTheLibrarysForm) {
    struct Case {
        std::string_view stored; // 8 bytes as the directory holds them
        std::string shown;
    };
    const Case cases[] = {
        {"PAGE1   ", "PAGE1"},
        {"A B     ", "A B"}, // only the blanks at the end go
        {"        ", ""},    // a blank entry
        {std::string_view("AB\0\0\0\0\0\0", 8), std::string("AB\0\0\0\0\0\0", 8)}, // NULs stay
    };
    for (const Case &c : cases) {
        picture::QplEntry entry;
        std::copy(c.stored.begin(), c.stored.end(), entry.name.begin());
        EXPECT_EQ(DisplayName(entry), c.shown) << c.stored;
    }
    EXPECT_EQ(Text(SearchForm("page1")), "PAGE1   ");
    EXPECT_EQ(Text(SearchForm("eightchrs")), "EIGHTCHR");
    EXPECT_EQ(Text(SearchForm(std::string_view("ab\0cd", 5))), "AB      "); // up to a NUL
}

TEST(ScreenGeometry, EveryModeOfTheLibrarysTable) {
    struct Case {
        int mode;
        int width, height, bitsPerPixel, colours;
    };
    constexpr Case cases[] = {
        {1, 320, 200, 2, 4},  {2, 640, 200, 1, 2},  {3, 720, 348, 1, 2},   {7, 320, 200, 1, 16},
        {8, 640, 200, 1, 16}, {9, 640, 350, 1, 16}, {12, 640, 480, 1, 16}, {13, 320, 200, 8, 256},
    };
    for (const Case &c : cases) {
        const auto g = ScreenGeometryOfMode(c.mode);
        ASSERT_TRUE(g) << c.mode;
        EXPECT_EQ(g->mode, c.mode);
        EXPECT_EQ(g->width, c.width) << c.mode;
        EXPECT_EQ(g->height, c.height) << c.mode;
        EXPECT_EQ(g->bitsPerPixel, c.bitsPerPixel) << c.mode;
        EXPECT_EQ(g->colours, c.colours) << c.mode;
    }
}

TEST(ScreenGeometry, NoneForModesOutsideTheTable) {
    // 65548 would be mode 12 if it were cut to the library's 16 bits.
    for (const int mode : {0, 4, 5, 6, 10, 11, 14, 19, -12, 65536 + 12, -65536 + 13})
        EXPECT_FALSE(ScreenGeometryOfMode(mode)) << mode;
}

} // namespace
} // namespace qpx
