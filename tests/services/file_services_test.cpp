/*
 * Checks record files on numbered channels, the way DOS names find files on the host's disk,
 * deletion by pattern, and the message for each error number. The fixture gives each test its own
 * temporary folder and its own set of channels, so a channel number used in one test is free in
 * the next. Failures are seen as error numbers through ErrorOf, where 0 means that no error came
 * out. Tests that depend on file permissions run their body in a child process without root's
 * rights and bring the outcome back in its exit status.
 */
#include "services/file_names.h"
#include "services/file_services.h"
#include "tests/support/test_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace services {
namespace {

using testing::ErrorOf;
using testing::TempFolder;
namespace fs = std::filesystem;

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives count bytes of a repeatable pattern with values from 1 to 251. No byte is zero, so zeros
// filled in by a read can't be taken for file content. The pattern repeats only after 251 bytes,
// so neighbouring records differ: with seed 0 and records of 36, record 1 starts with 1 and record
// 2 with 36 * 7 % 251 + 1 = 2.
std::string Bytes(size_t count, int seed = 0) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251 + 1);
    return bytes;
}

class FileChannelsTest : public ::testing::Test {
protected:
    TempFolder folder;
    FileChannels files;
};

TEST_F(FileChannelsTest, OpeningAMissingFileCreatesItEmptyAndDeleteRemovesIt) {
    const std::string name = folder / "orlave.qpl";
    // Opening is what makes the file; nothing is written to it, so its length is 0.
    files.OpenRecordFile(name, 5, FileChannels::kRecordLengthNotGiven, AccessMode::Byte);
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(files.FileLength(5), 0);
    EXPECT_EQ(files.RecordLength(5), 1);
    files.CloseFile(5);
    EXPECT_TRUE(fs::exists(name)) << "the empty file stays behind";
    files.DeleteFile(name);
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(FileChannelsTest, RecordLengthIsTheGivenOneOr128AndOneForByteAccess) {
    WriteFile(folder / "a", "x");
    // The one file is open on three channels at once, each keeping its own record length. Channel
    // 3 is given 73 as well, but byte access overrides it with 1.
    files.OpenRecordFile(folder / "a", 1, 73, AccessMode::Random);
    files.OpenRecordFile(folder / "a", 2, FileChannels::kRecordLengthNotGiven, AccessMode::Random);
    files.OpenRecordFile(folder / "a", 3, 73, AccessMode::Byte);
    EXPECT_EQ(files.RecordLength(1), 73);
    EXPECT_EQ(files.RecordLength(2), 128);
    EXPECT_EQ(files.RecordLength(3), 1);
}

TEST_F(FileChannelsTest, ReadRecordReadsAtItsPositionAndFillsPastTheEndWithZeros) {
    const std::string content = Bytes(4 * 36);
    WriteFile(folder / "setup", content);
    files.OpenRecordFile(folder / "setup", 4, 36, AccessMode::Random);
    std::array<uint8_t, 36> record{};

    // Records count from 1, so record 2 of length 36 starts at byte (2 - 1) * 36 = 36.
    files.ReadRecord(4, 2, record);
    EXPECT_EQ(std::string(record.begin(), record.end()), content.substr(36, 36));

    // Filled with a value other than zero first, so that the zeros found afterwards must have come
    // from the read.
    record.fill(0xEE);
    // Record 5 would start at byte 4 * 36 = 144, exactly the file's length, so not one byte of it
    // exists. That is no error.
    files.ReadRecord(4, 5, record);
    EXPECT_EQ(record, (std::array<uint8_t, 36>{})) << "a record beyond the end reads as zeros";

    std::array<uint8_t, 10> shorter{};
    // Record 4 starts at byte 108. The buffer of 10 takes bytes 108 to 117, and the record length
    // of the channel still sets the position.
    files.ReadRecord(4, 4, shorter);
    EXPECT_EQ(std::string(shorter.begin(), shorter.end()), content.substr(108, 10))
        << "a shorter buffer takes the start of the record";
}

TEST_F(FileChannelsTest, ReadRecordOfTheLastPartialLineGivesItsBytesThenZeros) {
    const std::string content = Bytes(3 * 73 + 10, 3);
    WriteFile(folder / "ORLAVE.CAT", content);
    files.OpenRecordFile(folder / "ORLAVE.CAT", 6, 73, AccessMode::Random);
    std::array<uint8_t, 73> line{};
    line.fill(0xEE);
    files.ReadRecord(6, 4, line);
    EXPECT_EQ(std::string(line.begin(), line.begin() + 10), content.substr(219));
    EXPECT_TRUE(std::all_of(line.begin() + 10, line.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(FileChannelsTest, ReadRecordErrors) {
    WriteFile(folder / "f", Bytes(100));
    files.OpenRecordFile(folder / "f", 4, 36, AccessMode::Random);
    std::array<uint8_t, 36> record{};
    std::array<uint8_t, 37> tooLong{};
    record.fill(0xAB);
    // Record numbers below 1 are refused before the buffer is touched, so the 0xAB put in above is
    // still there.
    EXPECT_EQ(ErrorOf([&] { files.ReadRecord(4, 0, record); }), error::BadRecordNumber);
    EXPECT_EQ(ErrorOf([&] { files.ReadRecord(4, -3, record); }), error::BadRecordNumber);
    EXPECT_EQ(record[0], 0xAB) << "a failed read delivers nothing";
    // A buffer may be shorter than the record but not longer: 37 bytes don't fit a record length
    // of 36.
    EXPECT_EQ(ErrorOf([&] { files.ReadRecord(4, 1, tooLong); }), error::BadRecordLength);
    EXPECT_EQ(ErrorOf([&] { files.ReadRecord(7, 1, record); }), error::BadFileNameOrNumber);
}

TEST_F(FileChannelsTest, ChannelErrors) {
    WriteFile(folder / "f", "abc");
    const std::string name = folder / "f";
    EXPECT_EQ(ErrorOf([&] { files.FileLength(3); }), error::BadFileNameOrNumber);
    // Channel numbers run from 1 to 255. 0 and 256 are the first values outside, and 255 is opened
    // further down to show that the limit itself is allowed.
    EXPECT_EQ(ErrorOf([&] { files.OpenRecordFile(name, 0, 36, AccessMode::Random); }),
              error::BadFileNameOrNumber);
    EXPECT_EQ(ErrorOf([&] { files.OpenRecordFile(name, 256, 36, AccessMode::Random); }),
              error::BadFileNameOrNumber);
    EXPECT_EQ(ErrorOf([&] { files.OpenRecordFile("", 3, 36, AccessMode::Random); }),
              error::BadFileNameOrNumber);
    EXPECT_EQ(ErrorOf([&] { files.OpenRecordFile(name, 3, 0, AccessMode::Random); }),
              error::IllegalFunctionCall);
    EXPECT_EQ(ErrorOf([&] { files.OpenRecordFile(name, 3, -5, AccessMode::Random); }),
              error::IllegalFunctionCall);
    // None of the refused opens may leave channel 3 half open.
    EXPECT_FALSE(files.IsOpen(3));
    files.OpenRecordFile(name, 255, 36, AccessMode::Random);
    // A second open of a channel in use fails and leaves the first one as it was, so the length of
    // 3 can still be read.
    EXPECT_EQ(ErrorOf([&] { files.OpenRecordFile(name, 255, 36, AccessMode::Random); }),
              error::FileAlreadyOpen);
    EXPECT_EQ(files.FileLength(255), 3);
}

TEST_F(FileChannelsTest, MissingFolderIsPathNotFound) {
    // Opening creates a missing file but not a missing folder on the way to it.
    EXPECT_EQ(ErrorOf([&] {
                  files.OpenRecordFile(folder / "nowhere/ZELSETUP.INI", 4, 36, AccessMode::Random);
              }),
              error::PathNotFound);
}

TEST_F(FileChannelsTest, AFolderCannotBeOpenedAsAFile) {
    // The folder is asked for in lower case, so the name has to be matched to it without regard to
    // case before it can be refused as a folder.
    fs::create_directory(folder / "ORLAVE.CAT");
    EXPECT_EQ(
        ErrorOf([&] { files.OpenRecordFile(folder / "orlave.cat", 6, 73, AccessMode::Random); }),
        error::PathFileAccessError);
}

// Gives the folder `folderMode`, then runs `body` in a child process without the
// superuser's right to pass over file permissions (as user "nobody" when the tests run as
// root), and gives back the value the body returns, or -1 when the child could not run it.
template <typename Body>
int WithoutPrivileges(const TempFolder &folder, mode_t folderMode, Body body) {
    // The mode is set before the fork, while the process still has its full rights, and isn't put
    // back afterwards.
    chmod(folder.Path().c_str(), folderMode);
    const pid_t pid = fork();
    if (pid == 0) {
        using test_support::kNobody;
        // The group must go first: once setuid has given up root, the process may no longer change
        // its group.
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(255);
        // _exit ends the child without running destructors or exit handlers, so the child doesn't
        // clean up the test's folder or go on with the other tests. Only the low 8 bits of the
        // value reach the parent, so a body must give back 0 to 254; 255 stands for a failed
        // change of user.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

TEST_F(FileChannelsTest, ReadOnlyFileStillOpensForReading) {
    // The child can only test the file's own permissions if its user can get as far as the folder;
    // otherwise the test is skipped.
    if (const auto why = test_support::WhyUserCannotReach(test_support::kNobody, {folder.Path()}))
        GTEST_SKIP() << *why;
    const std::string name = folder / "ro.dat";
    WriteFile(name, Bytes(36));
    chmod(name.c_str(), 0444);
    const int result = WithoutPrivileges(folder, 0777, [&] {
        FileChannels channels;
        std::array<uint8_t, 36> record{};
        const int number = ErrorOf([&] {
            channels.OpenRecordFile(name, 4, 36, AccessMode::Random);
            channels.ReadRecord(4, 1, record);
        });
        // An EXPECT failing in the child would not be counted by the parent, so the outcome is
        // packed into one number: the error number, 1 for wrong bytes, or 0 when all went well.
        if (number != 0)
            return number;
        return std::string(record.begin(), record.end()) == Bytes(36) ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(FileChannelsTest, MissingFileInAFolderThatRefusesNewFiles) {
    if (const auto why = test_support::WhyUserCannotReach(test_support::kNobody, {folder.Path()}))
        GTEST_SKIP() << *why;
    const std::string name = folder / "ZELSETUP.INI";
    // Mode 0555 lets the folder be searched but lets nobody without root's rights add a file, so
    // the creation that a missing file calls for is refused.
    const int result = WithoutPrivileges(folder, 0555, [&] {
        FileChannels channels;
        return ErrorOf([&] { channels.OpenRecordFile(name, 4, 36, AccessMode::Random); });
    });
    EXPECT_EQ(result, error::PathFileAccessError);
}

TEST_F(FileChannelsTest, NamesMatchExistingFilesWithoutRegardToCase) {
    WriteFile(folder / "Orlave.Cat", Bytes(73));
    // The 73 bytes seen below prove that the existing file was opened, since a new one would have
    // length 0.
    files.OpenRecordFile(folder / "ORLAVE.CAT", 6, 73, AccessMode::Random);
    EXPECT_EQ(files.FileLength(6), 73);
    EXPECT_FALSE(fs::exists(folder / "ORLAVE.CAT")) << "no second file made";
    files.OpenRecordFile(folder / "NewFile.Dat", 7, 73, AccessMode::Random);
    EXPECT_TRUE(fs::exists(folder / "NewFile.Dat")) << "created under the name as given";
}

TEST_F(FileChannelsTest, ExactNameIsPreferredOverOtherCases) {
    // The two files differ in length, 5 and 6 bytes, so the length alone tells which one was
    // opened.
    WriteFile(folder / "zelsetup.ini", "lower");
    WriteFile(folder / "ZELSETUP.INI", "upper!");
    files.OpenRecordFile(folder / "ZELSETUP.INI", 4, 36, AccessMode::Random);
    EXPECT_EQ(files.FileLength(4), 6);
}

TEST_F(FileChannelsTest, CloseFileOfOneChannelOrAllAndNotOpenIsNoError) {
    WriteFile(folder / "f", "abc");
    files.OpenRecordFile(folder / "f", 4, 36, AccessMode::Random);
    files.OpenRecordFile(folder / "f", 6, 73, AccessMode::Random);
    EXPECT_EQ(ErrorOf([&] { files.CloseFile(9); }), 0);
    files.CloseFile(4);
    EXPECT_FALSE(files.IsOpen(4));
    EXPECT_TRUE(files.IsOpen(6));
    files.OpenRecordFile(folder / "f", 4, 36, AccessMode::Random);
    // Without a channel number every open channel is closed.
    files.CloseFile();
    EXPECT_FALSE(files.IsOpen(4));
    EXPECT_FALSE(files.IsOpen(6));
    EXPECT_EQ(ErrorOf([&] { files.FileLength(6); }), error::BadFileNameOrNumber);
}

// ---- DeleteFile and DOS wildcards -----------------------------------------------------------

struct DeleteCase {
    // Joined to the test's folder before use, so it holds only the last part of the path.
    const char *pattern;
    // The names that must be gone afterwards; every other file of the test has to be still there.
    std::vector<std::string> deleted;
};

class DeleteWithWildcards : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteWithWildcards, DeletesExactlyTheMatchingFiles) {
    TempFolder folder;
    FileChannels files;
    // The names are chosen around the 8.3 form. LONGNAMEFILE.TXT, x.y.txt and AB.TXTX don't fit
    // it, so no wildcard in the cases below takes them, though the long name can still be deleted
    // when spelled out in full.
    const std::vector<std::string> all = {"ORLAVE.QPL", "orlave.cat",       "A.TXT",   "ab.txt",
                                          "ABC",        "LONGNAMEFILE.TXT", "x.y.txt", "AB.TXTX"};
    for (const auto &name : all)
        WriteFile(folder / name, "x");
    // Fits *.TXT and *.* by name, so only its being a folder keeps it.
    fs::create_directory(folder / "DIR.TXT");
    const DeleteCase &c = GetParam();
    files.DeleteFile(folder / c.pattern);
    for (const auto &name : all) {
        const bool wanted = std::find(c.deleted.begin(), c.deleted.end(), name) != c.deleted.end();
        EXPECT_EQ(fs::exists(folder / name), !wanted) << name << " with " << c.pattern;
    }
    EXPECT_TRUE(fs::exists(folder / "DIR.TXT")) << "folders are never deleted";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeleteWithWildcards,
    ::testing::Values(DeleteCase{"*.TXT", {"A.TXT", "ab.txt"}}, DeleteCase{"?.TXT", {"A.TXT"}},
                      DeleteCase{"??.txt", {"A.TXT", "ab.txt"}}, DeleteCase{"A*", {"ABC"}},
                      DeleteCase{"A*.*", {"A.TXT", "ab.txt", "ABC"}},
                      DeleteCase{"*.*", {"ORLAVE.QPL", "orlave.cat", "A.TXT", "ab.txt", "ABC"}},
                      DeleteCase{"orlave.*", {"ORLAVE.QPL", "orlave.cat"}},
                      DeleteCase{"ORL*X.Q*", {"ORLAVE.QPL"}}, DeleteCase{"ab.txt", {"ab.txt"}},
                      DeleteCase{"AB.TXT", {"ab.txt"}},
                      DeleteCase{"LONGNAMEFILE.TXT", {"LONGNAMEFILE.TXT"}}),
    [](const auto &instance) {
        // GoogleTest allows only letters, digits and underscores in these names, so other
        // characters become underscores. *.TXT and ?.TXT both turn into __TXT; the index at the
        // end keeps them apart as __TXT_0 and __TXT_1.
        std::string name;
        for (const char c : std::string(instance.param.pattern))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name + "_" + std::to_string(instance.index);
    });

TEST_F(FileChannelsTest, DeleteFileThatMatchesNothingIsFileNotFound) {
    WriteFile(folder / "A.TXT", "x");
    EXPECT_EQ(ErrorOf([&] { files.DeleteFile(folder / "B.TXT"); }), error::FileNotFound);
    EXPECT_EQ(ErrorOf([&] { files.DeleteFile(folder / "*.CAT"); }), error::FileNotFound);
    // A missing folder has its own error, even when the last part is a pattern.
    EXPECT_EQ(ErrorOf([&] { files.DeleteFile(folder / "nowhere/*.*"); }), error::PathNotFound);
    EXPECT_TRUE(fs::exists(folder / "A.TXT"));
}

TEST_F(FileChannelsTest, ReadOnlyFileIsNotDeletedWhoeverAsks) {
    // Read-only for DOS: its owner may not write it. Refused even to root, and a pattern
    // stops at it.
    for (const char *name : {"RO.TXT", "R?.TXT"}) {
        WriteFile(folder / "RO.TXT", "");
        fs::permissions(folder / "RO.TXT", fs::perms::owner_read);
        EXPECT_EQ(ErrorOf([&] { files.DeleteFile(folder / name); }), error::PathFileAccessError)
            << name;
        EXPECT_TRUE(fs::exists(folder / "RO.TXT")) << name;
        // Gives the write right back, so that the next round can write the file again and the
        // delete after the loop is allowed.
        fs::permissions(folder / "RO.TXT", fs::perms::owner_write, fs::perm_options::add);
    }
    files.DeleteFile(folder / "RO.TXT");
    EXPECT_FALSE(fs::exists(folder / "RO.TXT")) << "writable again, it goes";
}

TEST_F(FileChannelsTest, DeletingAFolderIsAnAccessError) {
    fs::create_directory(folder / "SUB");
    // Named outright, a folder gives an error, whereas a wildcard pattern passes over it.
    EXPECT_EQ(ErrorOf([&] { files.DeleteFile(folder / "sub"); }), error::PathFileAccessError);
}

TEST(DosPattern, MatchesInTheEightThreeForm) {
    EXPECT_TRUE(DosPatternMatches("*.*", "README"));
    // A question mark also matches the blank that fills up a short name, so four of them after
    // READ accept READ itself.
    EXPECT_TRUE(DosPatternMatches("READ????.*", "READ"));
    EXPECT_TRUE(DosPatternMatches("R*ZZZ.T*", "RX.TXT")) << "what follows a * is ignored";
    EXPECT_FALSE(DosPatternMatches("*", "A.TXT")) << "no dot: the extension must be blank";
    EXPECT_FALSE(DosPatternMatches("*.*", ".hidden"));
    // Eleven characters before the dot can't be put in the eight of the 8.3 form, so not even *.*
    // matches.
    EXPECT_FALSE(DosPatternMatches("*.*", "TOOLONGNAME"));
    // TX is filled up with a blank, which doesn't match the third letter of TXT.
    EXPECT_FALSE(DosPatternMatches("*.TX", "A.TXT"));
}

TEST(FileErrors, EveryNumberHasItsMessage) {
    // 99 and 0 stand for numbers without a message of their own and share the general one.
    const std::pair<int, const char *> table[] = {
        {5, "Illegal function call"},    {7, "Out of memory"},      {20, "RESUME without error"},
        {52, "Bad file name or number"}, {53, "File not found"},    {55, "File already open"},
        {57, "Device I/O error"},        {59, "Bad record length"}, {63, "Bad record number"},
        {64, "Bad file name"},           {67, "Too many files"},    {70, "Permission denied"},
        {71, "Disk not ready"},          {72, "Disk-media error"},  {75, "Path/File access error"},
        {76, "Path not found"},          {99, "Unprintable error"}, {0, "Unprintable error"}};
    for (const auto &[number, message] : table)
        EXPECT_EQ(ErrorMessage(number), message) << number;
}

} // namespace
} // namespace services
