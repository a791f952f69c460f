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

std::set<std::string> Names(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

TEST(WriteFileAtomically, ReplacesAFileWholeKeepingItsPermissionsAndLeavesNothingElse) {
    const TempFolder folder;
    const fs::path target = folder.Write("out.png", std::string(10000, 'o'));
    ::chmod(target.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, std::string_view("new"), error)) << error;
    EXPECT_EQ(ReadWholeFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"out.png"});
}

TEST(WriteFileAtomically, FailureNamesTheFileAndTheReasonAndLeavesTheOldFile) {
    const TempFolder folder;
    folder.Write("file", "not a folder");
    fs::create_directory(folder.Path() / "taken");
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
        std::string error;
        const fs::path target = folder.Path() / c.target;
        EXPECT_FALSE(WriteFileAtomically(target, std::string_view("bytes"), error)) << c.target;
        EXPECT_EQ(error, "cannot write " + target.string() + ": " + c.reason);
    }
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"file", "taken"}));
    EXPECT_EQ(Names(folder.Path() / "taken"), std::set<std::string>{"inside"});
}

TEST(WriteNewFileAtomically, NeverReplacesAFile) {
    const TempFolder folder;
    const fs::path taken = folder.Write("orlave-0001.png", "someone else's");
    std::string error;
    EXPECT_EQ(WriteNewFileAtomically(taken, Bytes("mine"), error), NewFileResult::AlreadyExists);
    EXPECT_EQ(ReadWholeFile(taken), "someone else's");
    const fs::path fresh = folder.Path() / "orlave-0002.png";
    EXPECT_EQ(WriteNewFileAtomically(fresh, Bytes("mine"), error), NewFileResult::Written);
    EXPECT_EQ(ReadWholeFile(fresh), "mine");
    EXPECT_EQ(WriteNewFileAtomically(folder.Path() / "no/such.png", Bytes("x"), error),
              NewFileResult::Failed);
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"orlave-0001.png", "orlave-0002.png"}));
}

TEST(AtomicFileGroup, AFailedFileLeavesEveryTargetAsItWas) {
    const TempFolder folder;
    const fs::path page = folder.Write("page0.png", "old page");
    const fs::path index = folder.Write("index.html", "old index");
    {
        AtomicFileGroup group;
        std::string error;
        ASSERT_TRUE(group.Add(page, std::string_view("new page"), error));
        EXPECT_FALSE(group.Add(folder.Path() / "gone/page1.png", std::string_view("x"), error));
    }
    EXPECT_EQ(ReadWholeFile(page), "old page");
    EXPECT_EQ(ReadWholeFile(index), "old index");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"index.html", "page0.png"}));

    AtomicFileGroup group;
    std::string error;
    ASSERT_TRUE(group.Add(page, std::string_view("new page"), error));
    ASSERT_TRUE(group.Add(index, std::string_view("new index"), error));
    EXPECT_EQ(ReadWholeFile(page), "old page") << "nothing is replaced before Commit";
    ASSERT_TRUE(group.Commit(error)) << error;
    EXPECT_EQ(ReadWholeFile(page), "new page");
    EXPECT_EQ(ReadWholeFile(index), "new index");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"index.html", "page0.png"}));
}

} // namespace
} // namespace display
