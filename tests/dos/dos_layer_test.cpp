// The DOS-like file handles and paragraph memory the picture library reads through.
#include "dos/dos_files.h"
#include "dos/paragraph_arena.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dos {
namespace {

using Bytes = std::vector<uint8_t>;
using test_support::TempFolder;

constexpr uint8_t kReadOnly =
    open_mode::AccessRead | open_mode::ShareDenyNone | open_mode::NoInherit;
constexpr uint8_t kReadWrite = 0xC2; // read and write access, deny none, not inherited

TEST(DosFiles, FindsNamesWithoutRegardToCase) {
    TempFolder folder;
    folder.Write("ORLAVE.QPL", Bytes{1, 2, 3});
    DosFiles files(folder.Path().string());
    for (const char *name : {"ORLAVE.QPL", "orlave.qpl", "Orlave.Qpl"}) {
        const DosResult opened = files.Open(name, kReadOnly);
        ASSERT_FALSE(opened.Failed()) << name;
        EXPECT_FALSE(files.Close(static_cast<uint16_t>(opened.value)).Failed());
    }
    EXPECT_EQ(files.Open("MISSING.QPL", kReadOnly).Error(), DosError::FileNotFound);
    EXPECT_EQ(files.OpenCount(), 0);
}

TEST(DosFiles, ReadGivesWhatIsThereAndSeekCountsFromTheStart) {
    TempFolder folder;
    folder.Write("A.QPX", Bytes{10, 11, 12, 13, 14});
    DosFiles files(folder.Path().string());
    const auto handle = static_cast<uint16_t>(files.Open("A.QPX", kReadOnly).value);
    EXPECT_GE(handle, DosFiles::kFirstHandle);

    std::array<uint8_t, 3> three{};
    DosResult got = files.Read(handle, three);
    EXPECT_EQ(got.value, 3u);
    EXPECT_EQ(three, (std::array<uint8_t, 3>{10, 11, 12}));
    got = files.Read(handle, three); // only two remain: a short read, not a failure
    EXPECT_FALSE(got.Failed());
    EXPECT_EQ(got.value, 2u);

    EXPECT_EQ(files.Seek(handle, 1).value, 1u);
    got = files.Read(handle, three);
    EXPECT_EQ(three, (std::array<uint8_t, 3>{11, 12, 13}));
    EXPECT_FALSE(files.Close(handle).Failed());
}

// A pointer past the end is no failure: it is kept as given, and reads there give nothing
// until a seek brings it back. Two handles on one file move their pointers apart.
TEST(DosFiles, PointerPastTheEndReadsNothingAndEachHandleKeepsItsOwn) {
    TempFolder folder;
    folder.Write("A.QPX", Bytes{10, 11, 12, 13, 14});
    DosFiles files(folder.Path().string());
    const auto first = static_cast<uint16_t>(files.Open("A.QPX", kReadOnly).value);
    const auto second = static_cast<uint16_t>(files.Open("A.QPX", kReadOnly).value);
    std::array<uint8_t, 2> two{};

    EXPECT_EQ(files.Seek(first, 100000).value, 100000u);
    DosResult got = files.Read(first, two);
    EXPECT_FALSE(got.Failed());
    EXPECT_EQ(got.value, 0u);
    EXPECT_EQ(files.Seek(first, 5).value, 5u); // exactly at the end
    EXPECT_EQ(files.Read(first, two).value, 0u);

    got = files.Read(second, two);
    EXPECT_EQ(got.value, 2u);
    EXPECT_EQ(two, (std::array<uint8_t, 2>{10, 11}));
    EXPECT_EQ(files.Seek(first, 3).value, 3u);
    EXPECT_EQ(files.Read(first, two).value, 2u);
    EXPECT_EQ(two, (std::array<uint8_t, 2>{13, 14}));
    got = files.Read(second, two); // where the second handle stopped, not the first
    EXPECT_EQ(two, (std::array<uint8_t, 2>{12, 13}));
}

// A name held in memory opens without regard to case and reads the bytes it was given,
// however the pointer moves, beside a host file of the same folder; write access to it is
// refused, and no host file is looked for under its name.
TEST(DosFiles, ANameHeldInMemoryReadsItsBytes) {
    TempFolder folder;
    folder.Write("HOST.QPX", Bytes{1, 2});
    const Bytes held{20, 21, 22, 23, 24};
    DosFiles files(folder.Path().string());
    files.HoldInMemory("Memory.QPL", held);
    const auto handle = static_cast<uint16_t>(files.Open("MEMORY.qpl", kReadOnly).value);
    ASSERT_GE(handle, DosFiles::kFirstHandle);
    std::array<uint8_t, 3> three{};
    EXPECT_EQ(files.Read(handle, three).value, 3u);
    EXPECT_EQ(three, (std::array<uint8_t, 3>{20, 21, 22}));
    EXPECT_EQ(files.Read(handle, three).value, 2u); // a short read at the end
    EXPECT_EQ(files.Seek(handle, 4).value, 4u);
    EXPECT_EQ(files.Read(handle, three).value, 1u);
    EXPECT_EQ(three[0], 24);
    EXPECT_EQ(files.Seek(handle, 100000).value, 100000u);
    EXPECT_EQ(files.Read(handle, three).value, 0u);

    const auto host = static_cast<uint16_t>(files.Open("host.qpx", kReadOnly).value);
    EXPECT_EQ(files.Read(host, three).value, 2u);
    EXPECT_EQ(files.Open("MEMORY.QPL", kReadWrite).Error(), DosError::AccessDenied);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "MEMORY.QPL"));
    EXPECT_FALSE(files.Close(handle).Failed());
    EXPECT_EQ(files.Read(handle, three).Error(), DosError::InvalidHandle);
    EXPECT_EQ(files.OpenCount(), 1);
}

// A name mapped to a host file opens that file, whatever it is called and wherever it lies,
// in place of a file of the name itself; the checks of any open still apply to it, and a
// later stand-in replaces the earlier one.
TEST(DosFiles, ANameMappedToAHostFileOpensThatFile) {
    TempFolder folder;
    folder.Write("INPUT.QPX", Bytes{1, 1});
    const auto other = folder.Path() / "else";
    std::filesystem::create_directory(other);
    const std::string odd = (other / "a picture\\.bin").string();
    std::ofstream(odd, std::ios::binary) << "ODD";
    DosFiles files(folder.Path().string());
    files.MapToHostFile("Input.qpx", odd);
    std::array<uint8_t, 4> four{};
    const auto handle = static_cast<uint16_t>(files.Open("INPUT.QPX", kReadOnly).value);
    ASSERT_GE(handle, DosFiles::kFirstHandle);
    EXPECT_EQ(files.Read(handle, four).value, 3u);
    EXPECT_EQ(std::string(four.begin(), four.begin() + 3), "ODD");
    ASSERT_EQ(::chmod(odd.c_str(), 0444), 0);
    EXPECT_EQ(files.Open("input.QPX", kReadWrite).Error(), DosError::AccessDenied);

    struct Case {
        std::string hostPath;
        DosError error;
    };
    for (const Case &c : {Case{(other / "missing").string(), DosError::FileNotFound},
                          Case{other.string(), DosError::AccessDenied},
                          Case{odd + "/below", DosError::PathNotFound}}) {
        files.MapToHostFile("INPUT.QPX", c.hostPath);
        EXPECT_EQ(files.Open("INPUT.QPX", kReadOnly).Error(), c.error) << c.hostPath;
    }

    // Held in memory after the mapping: the bytes, and then mapped again: the file.
    const Bytes held{7};
    files.HoldInMemory("INPUT.QPX", held);
    const auto inMemory = static_cast<uint16_t>(files.Open("INPUT.QPX", kReadOnly).value);
    EXPECT_EQ(files.Read(inMemory, four).value, 1u);
    EXPECT_EQ(four[0], 7);
    files.MapToHostFile("OTHER.QPX", odd);
    const auto own = static_cast<uint16_t>(files.Open("INPUT.QPX", kReadOnly).value);
    EXPECT_EQ(files.Read(own, four).value, 2u); // the name's own file again
    EXPECT_EQ(four[0], 1);
}

// A read gives what the file holds when it is read, not when it was opened, also after the
// pointer has gone back over bytes read before (a library shown page after page): bytes
// changed in place, the bytes a grown file has gained, and fewer bytes of a shortened one.
TEST(DosFiles, ReadsGiveTheFileAsItIsNowNotAsItWasOpened) {
    TempFolder folder;
    Bytes original(10000);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<uint8_t>(i * 7);
    const std::string path = folder.Write("A.QPL", original).string();
    DosFiles files(folder.Path().string());
    const auto handle = static_cast<uint16_t>(files.Open("A.QPL", kReadOnly).value);
    std::array<uint8_t, 4> four{};
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(files.Seek(handle, 5000).value, 5000u);
        EXPECT_EQ(files.Read(handle, four).value, 4u);
        EXPECT_EQ(four, (std::array<uint8_t, 4>{original[5000], original[5001], original[5002],
                                                original[5003]}));
    }

    folder.Write("A.QPL", Bytes(10000, 0x5A)); // rewritten in place, same length
    ASSERT_EQ(files.Seek(handle, 9000).value, 9000u);
    EXPECT_EQ(files.Read(handle, four).value, 4u);
    EXPECT_EQ(four, (std::array<uint8_t, 4>{0x5A, 0x5A, 0x5A, 0x5A}));

    std::ofstream(path, std::ios::binary | std::ios::app) << "GROW"; // 10000 -> 10004
    ASSERT_EQ(files.Seek(handle, 9998).value, 9998u);
    EXPECT_EQ(files.Read(handle, four).value, 4u);
    EXPECT_EQ(four, (std::array<uint8_t, 4>{0x5A, 0x5A, 'G', 'R'}));
    EXPECT_EQ(files.Read(handle, four).value, 2u); // "OW", then the end

    // Shortened within its last page, and then to less than one page: what remains.
    for (const off_t length : {off_t{8194}, off_t{100}}) {
        ASSERT_EQ(::truncate(path.c_str(), length), 0);
        ASSERT_EQ(files.Seek(handle, static_cast<uint32_t>(length) - 2).value,
                  static_cast<uint32_t>(length) - 2);
        EXPECT_EQ(files.Read(handle, four).value, 2u) << length;
        ASSERT_EQ(files.Seek(handle, 9000).value, 9000u); // a page no longer in the file
        EXPECT_EQ(files.Read(handle, four).value, 0u) << length;
    }
}

TEST(DosFiles, ClosedOrUnknownHandlesAreRefused) {
    TempFolder folder;
    folder.Write("A.QPX", Bytes{1});
    DosFiles files(folder.Path().string());
    const auto handle = static_cast<uint16_t>(files.Open("A.QPX", kReadOnly).value);
    ASSERT_FALSE(files.Close(handle).Failed());
    std::array<uint8_t, 1> one{};
    EXPECT_EQ(files.Close(handle).Error(), DosError::InvalidHandle);
    EXPECT_EQ(files.Read(handle, one).Error(), DosError::InvalidHandle);
    EXPECT_EQ(files.Seek(handle, 0).Error(), DosError::InvalidHandle);
    EXPECT_EQ(files.Close(0).Error(), DosError::InvalidHandle);
}

// A file without the owner's write bit carries the read-only attribute: asking for write
// access is refused, as DOS refuses it, even when the tests run as root.
TEST(DosFiles, ReadOnlyAttributeRefusesWriteAccessOnly) {
    TempFolder folder;
    folder.Write("CD.QPL", Bytes{1, 2});
    const std::string path = (folder.Path() / "CD.QPL").string();
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    DosFiles files(folder.Path().string());
    EXPECT_EQ(files.Open("CD.QPL", kReadWrite).Error(), DosError::AccessDenied);
    const DosResult opened = files.Open("CD.QPL", kReadOnly);
    ASSERT_FALSE(opened.Failed());
    EXPECT_FALSE(files.Close(static_cast<uint16_t>(opened.value)).Failed());
}

TEST(DosFiles, RunsOutOfHandlesAndClosesWhatIsLeftOpen) {
    TempFolder folder;
    folder.Write("A.QPX", Bytes{1});
    DosFiles files(folder.Path().string());
    for (int i = 0; i < DosFiles::kHandleCount; ++i)
        ASSERT_FALSE(files.Open("A.QPX", kReadOnly).Failed());
    EXPECT_EQ(files.Open("A.QPX", kReadOnly).Error(), DosError::TooManyOpenFiles);
    EXPECT_EQ(files.OpenCount(), DosFiles::kHandleCount);
}

TEST(ParagraphArena, AllocatesFirstFitAndReusesReleasedBlocks) {
    ParagraphArena arena(4096, 0x2000);
    const DosResult a = arena.Allocate(2048);
    const DosResult b = arena.Allocate(1024);
    ASSERT_FALSE(a.Failed());
    ASSERT_FALSE(b.Failed());
    EXPECT_EQ(a.value, 0x2000u);
    EXPECT_EQ(b.value, 0x2800u);
    EXPECT_EQ(arena.FreeParagraphs(), 1024u);

    const DosResult tooBig = arena.Allocate(2048);
    EXPECT_EQ(tooBig.Error(), DosError::InsufficientMemory);
    EXPECT_EQ(arena.LargestFreeBlock(), 1024);

    ASSERT_FALSE(arena.Release(0x2000).Failed());
    EXPECT_EQ(arena.Allocate(2048).value, 0x2000u);
    EXPECT_EQ(arena.Release(0x2001).Error(), DosError::InvalidBlock);
    EXPECT_EQ(arena.Release(0x2800).Error(), DosError::None);
    EXPECT_EQ(arena.Release(0x2800).Error(), DosError::InvalidBlock);
}

TEST(ParagraphArena, BytesNeverReachOutsideTheArena) {
    ParagraphArena arena(100, 0x3000);
    EXPECT_EQ(arena.Bytes(0x3000, 32768).size(), 1600u);
    EXPECT_EQ(arena.Bytes(0x3000 + 90, 32768).size(), 160u);
    EXPECT_EQ(arena.Bytes(0x3000 + 100, 16).size(), 0u);
    EXPECT_EQ(arena.Bytes(0x2FFF, 16).size(), 0u);
    EXPECT_EQ(arena.Bytes(0x3000, 10).size(), 10u);
}

TEST(ParagraphArena, EndsBelowOneMegabyte) {
    ParagraphArena arena(0xFFFF, 0xF000);
    EXPECT_EQ(arena.Paragraphs(), 0x1000u);
    EXPECT_EQ(arena.Bytes(0xFFFF, 32768).size(), 16u);
}

} // namespace
} // namespace dos
