/*
 * Exercises crash-safe file replacement against a real temporary folder: overwriting one file,
 * creating a file that must not exist yet, and replacing several files as a group. Each test sets
 * up old files, calls the writer, then reads back the contents and lists the folder. The listing
 * matters as much as the contents, since a temporary file left behind by a success or a failure
 * would show up as an extra name. A group has two phases: Add takes the new bytes, and the targets
 * change at Commit.
 */
#include "display/host/atomic_file.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

namespace display {
namespace {

namespace fs = std::filesystem;
using test_support::ReadWholeFile;
using test_support::TempFolder;

// Lists direct entries without descending, so a subfolder counts as one name. The set makes the
// comparison independent of the order in which the directory iterator yields entries.
std::set<std::string> Names(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The span borrows the text's storage and copies nothing, so the text must outlive it; the callers
// here pass string literals, which last for the whole program.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

TEST(WriteFileAtomically, ReplacesAFileWholeKeepingItsPermissionsAndLeavesNothingElse) {
    const TempFolder folder;
    // The old content is far longer than the three new bytes, so writing over it without
    // truncating would leave a tail of 'o's for the read below to catch.
    const fs::path target = folder.Write("out.png", std::string(10000, 'o'));
    ::chmod(target.c_str(), 0640);
    const auto written = WriteFileAtomically(target, std::string_view("new"));
    ASSERT_TRUE(written) << written.Error();
    EXPECT_EQ(ReadWholeFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"out.png"});
}

TEST(WriteFileAtomically, FailureNamesTheFileAndTheReasonAndLeavesTheOldFile) {
    const TempFolder folder;
    folder.Write("file", "not a folder");
    fs::create_directory(folder.Path() / "taken");
    // The entry inside lets the last check prove that the failed write left the folder's contents
    // alone.
    folder.Write("taken/inside", "x");
    struct Case {
        const char *target;
        const char *reason;
    };
    const Case cases[] = {
        {"missing/out.png", "no such file or folder"},
        {"file/out.png", "a part of the path is not a folder"},
        // The rename over a folder fails once the bytes are written: the temporary goes.
        {"taken", "it is a folder"},
    };
    for (const Case &c : cases) {
        const fs::path target = folder.Path() / c.target;
        const auto written = WriteFileAtomically(target, std::string_view("bytes"));
        EXPECT_FALSE(written) << c.target;
        EXPECT_EQ(written.Error(), "cannot write " + target.string() + ": " + c.reason);
    }
    // Checked after all three failures: no temporary remains, and the folder "missing" was not
    // created along the way.
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"file", "taken"}));
    EXPECT_EQ(Names(folder.Path() / "taken"), std::set<std::string>{"inside"});
}

TEST(WriteNewFileAtomically, NeverReplacesAFile) {
    const TempFolder folder;
    const fs::path taken = folder.Write("orlave-0001.png", "someone else's");
    const auto onTaken = WriteNewFileAtomically(taken, Bytes("mine"));
    // A name already in use is a successful result holding AlreadyExists; an error is kept for a
    // write that could not be done, as with the missing folder "no" below.
    ASSERT_TRUE(onTaken) << onTaken.Error();
    EXPECT_EQ(*onTaken, NewFile::AlreadyExists);
    EXPECT_EQ(ReadWholeFile(taken), "someone else's");
    const fs::path fresh = folder.Path() / "orlave-0002.png";
    const auto onFresh = WriteNewFileAtomically(fresh, Bytes("mine"));
    ASSERT_TRUE(onFresh) << onFresh.Error();
    EXPECT_EQ(*onFresh, NewFile::Written);
    EXPECT_EQ(ReadWholeFile(fresh), "mine");
    const auto failed = WriteNewFileAtomically(folder.Path() / "no/such.png", Bytes("x"));
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.Error(), "");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"orlave-0001.png", "orlave-0002.png"}));
}

TEST(AtomicFileGroup, AFailedFileLeavesEveryTargetAsItWas) {
    const TempFolder folder;
    const fs::path page = folder.Write("page0.png", "old page");
    const fs::path index = folder.Write("index.html", "old index");
    {
        // The inner scope destroys the group without a Commit, after one accepted file and one
        // failed one. The checks behind it therefore also cover the destructor: the bytes taken
        // for page0.png must leave no file behind.
        AtomicFileGroup group;
        ASSERT_TRUE(group.Add(page, std::string_view("new page")));
        EXPECT_FALSE(group.Add(folder.Path() / "gone/page1.png", std::string_view("x")));
    }
    EXPECT_EQ(ReadWholeFile(page), "old page");
    EXPECT_EQ(ReadWholeFile(index), "old index");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"index.html", "page0.png"}));

    AtomicFileGroup group;
    ASSERT_TRUE(group.Add(page, std::string_view("new page")));
    ASSERT_TRUE(group.Add(index, std::string_view("new index")));
    EXPECT_EQ(ReadWholeFile(page), "old page") << "nothing is replaced before Commit";
    const auto committed = group.Commit();
    ASSERT_TRUE(committed) << committed.Error();
    EXPECT_EQ(ReadWholeFile(page), "new page");
    EXPECT_EQ(ReadWholeFile(index), "new index");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"index.html", "page0.png"}));
}

} // namespace
} // namespace display
