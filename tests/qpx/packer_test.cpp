// The library packer: directory layout, names, the 50-picture limit, and refusing files that
// are not whole pictures.
#include "qpx/qpl_packer.h"
#include "qpx/qpx_encoder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace qpx {
namespace {

using Bytes = std::vector<uint8_t>;

// The directory's layout, read back byte by byte.
constexpr size_t kDirectoryBytes = 606;
// The count byte and five zero bytes come before the entries, and the 50 slots of 12 bytes fill
// the rest: 6 + 50 x 12 = 606, the whole directory.
constexpr size_t kFirstEntry = 6;
constexpr size_t kEntryBytes = 12;
constexpr size_t kEntryNameBytes = 8;

// Two rows of one colour in the encoder's default mode, so `colour` must stay within 0 to 15.
Bytes SmallPicture(uint8_t colour, int width = 8) {
    EncodeOptions o;
    const IndexedPicture pic{width, 2, Bytes(static_cast<size_t>(width) * 2, colour)};
    return test_support::ValueOf(EncodePicture(pic, o));
}

// Reads the four little-endian bytes after the entry's name; for entry 1 they start at 6 + 12 + 8
// = 26. The top byte is widened to unsigned before its shift, since a value of 80h or more would
// not fit a signed int.
uint32_t OffsetOfEntry(const Bytes &lib, int k) {
    const size_t at = kFirstEntry + kEntryBytes * k + kEntryNameBytes;
    return lib[at] | (lib[at + 1] << 8) | (lib[at + 2] << 16) | (uint32_t{lib[at + 3]} << 24);
}

// Returns all eight bytes with their padding, so expected names must be written out to eight
// characters with spaces.
std::string NameOfEntry(const Bytes &lib, int k) {
    const size_t at = kFirstEntry + kEntryBytes * k;
    return std::string(lib.begin() + at, lib.begin() + at + kEntryNameBytes);
}

TEST(PackLibrary, DirectoryThenPicturesInOrder) {
    const Bytes a = SmallPicture(1), b = SmallPicture(2, 40);
    const auto lib = PackLibrary({{"page0", a}, {"Cover12", b}});
    ASSERT_TRUE(lib) << lib.Error();
    ASSERT_EQ(lib->size(), kDirectoryBytes + a.size() + b.size());
    EXPECT_EQ((*lib)[0], 2);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ((*lib)[i], 0);
    EXPECT_EQ(NameOfEntry(*lib, 0), "PAGE0   ");
    EXPECT_EQ(NameOfEntry(*lib, 1), "COVER12 ");
    // Offsets count from the start of the library, so the first picture is at 606, not 0.
    EXPECT_EQ(OffsetOfEntry(*lib, 0), kDirectoryBytes);
    EXPECT_EQ(OffsetOfEntry(*lib, 1), kDirectoryBytes + a.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), lib->begin() + kDirectoryBytes));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), lib->begin() + kDirectoryBytes + a.size()));
    // Unused slots stay zero.
    EXPECT_TRUE(std::all_of(lib->begin() + kFirstEntry + 2 * kEntryBytes,
                            lib->begin() + kDirectoryBytes, [](uint8_t v) { return v == 0; }));
    // The stored name is what a lookup by any spelling searches for.
    EXPECT_EQ(SearchForm("cOvEr12"), SearchForm("COVER12"));
}

TEST(PackLibrary, FiftyPicturesFitAndFiftyOneDoNot) {
    std::vector<LibraryPicture> pictures;
    // The remainder keeps the colour within the 16 values that the default mode accepts.
    for (int k = 0; k < 50; ++k)
        pictures.push_back({"P" + std::to_string(k), SmallPicture(static_cast<uint8_t>(k % 16))});
    const auto lib = PackLibrary(pictures);
    ASSERT_TRUE(lib) << lib.Error();
    EXPECT_EQ((*lib)[0], 50);
    EXPECT_EQ(NameOfEntry(*lib, 49), "P49     ");
    // This product holds because the pictures are all the same size: an 80-byte header and 2 rows
    // x 4 planes x 4 coded bytes make 112, so the last starts at 606 + 49 x 112 = 6094.
    EXPECT_EQ(OffsetOfEntry(*lib, 49), kDirectoryBytes + 49 * pictures[0].bytes.size());

    pictures.push_back({"P50", SmallPicture(0)});
    const auto fiftyOne = PackLibrary(pictures);
    EXPECT_FALSE(fiftyOne);
    EXPECT_NE(fiftyOne.Error().find("1 to 50"), std::string::npos) << fiftyOne.Error();
    EXPECT_FALSE(PackLibrary({}));
}

TEST(PackLibrary, RefusesBadNames) {
    const Bytes p = SmallPicture(1);
    // One name for each rule: empty, nine characters, a space, a control character, a byte outside
    // ASCII.
    const char *bad[] = {"", "NINECHARS", "two word", "tab\there", "caf\xe9"};
    for (const char *name : bad) {
        const auto refused = PackLibrary({{name, p}});
        EXPECT_FALSE(refused) << name;
        EXPECT_NE(refused.Error().find("picture name"), std::string::npos) << refused.Error();
    }
    // Names are stored in upper case, so these two would become the same entry.
    const auto twice = PackLibrary({{"page1", p}, {"PAGE1", p}});
    EXPECT_FALSE(twice);
    EXPECT_NE(twice.Error().find("twice"), std::string::npos) << twice.Error();
    const auto good = PackLibrary({{"EIGHTCHR", p}, {"a", p}, {"x-1_{}", p}});
    EXPECT_TRUE(good) << good.Error();
}

TEST(PackLibrary, RefusesFilesThatAreNotWholePictures) {
    const Bytes whole = SmallPicture(3);
    const auto cut = PackLibrary({{"A", Bytes(whole.begin(), whole.end() - 1)}});
    EXPECT_FALSE(cut);
    EXPECT_NE(cut.Error().find("is not a whole picture"), std::string::npos) << cut.Error();
    // One byte short of the 80-byte header.
    EXPECT_FALSE(PackLibrary({{"A", Bytes(79, 0)}}));
    Bytes tooManyParcels = whole;
    // Byte 5 holds the index of the last parcel, not a count, so 10 claims eleven.
    tooManyParcels[5] = 10;
    const auto eleven = PackLibrary({{"A", tooManyParcels}});
    EXPECT_FALSE(eleven);
    EXPECT_NE(eleven.Error().find("at most 10"), std::string::npos) << eleven.Error();

    // Bytes after the last parcel are not part of the picture and are left out.
    Bytes padded = whole;
    padded.resize(whole.size() + 100, 0xEE);
    const auto lib = PackLibrary({{"A", padded}});
    ASSERT_TRUE(lib) << lib.Error();
    // The packed length follows the header's own counts: 606 + 112 = 718 bytes, without the 100
    // added.
    EXPECT_EQ(lib->size(), kDirectoryBytes + whole.size());
}

} // namespace
} // namespace qpx
