// The manifests' writer: a file written in pieces that appears whole, or not at all, with
// the permissions a new or replaced file may have, and only ever as a regular file.
#include "host/atomic_file.h"
#include "host/streamed_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace host {
namespace {

namespace fs = std::filesystem;
using test_support::ReadWholeFile;

mode_t PermissionsOf(const fs::path &path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The names in `folder` other than those given.
std::vector<std::string> Others(const fs::path &folder, const std::set<std::string> &known) {
    std::vector<std::string> others;
    for (const auto &entry : fs::directory_iterator(folder))
        if (!known.count(entry.path().filename().string()))
            others.push_back(entry.path().filename().string());
    return others;
}

// Sets the umask for the life of the object.
class Umask {
public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(StreamedFile, AppearsWholeOnlyWhenCommittedUnderANameNobodyCouldGuess) {
    const test_support::TempFolder folder("streamed-file");
    const fs::path target = folder.Path() / "manifest.csv";
    const Umask mask(027);
    std::string all;
    StreamedFile file, other;
    ASSERT_TRUE(file.Open(target, false));
    ASSERT_TRUE(other.Open(folder.Path() / "other.csv", false));
    for (int k = 0; k < 5000; ++k) { // well past a piece's few dozen kilobytes
        const std::string line = "row " + std::to_string(k) + ",a,b,c\n";
        file.Write(line);
        all += line;
    }
    EXPECT_FALSE(fs::exists(target)) << "nothing under the name before Commit";
    const auto temporary = Others(folder.Path(), {});
    ASSERT_EQ(temporary.size(), 2u);
    for (const auto &name : temporary) {
        EXPECT_TRUE(name.starts_with(".manifest.csv.") || name.starts_with(".other.csv.")) << name;
        EXPECT_TRUE(name.ends_with(".tmp")) << name;
    }
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadWholeFile(target), all);
    EXPECT_EQ(PermissionsOf(target), 0640u) << "0666 less the umask";
    EXPECT_EQ(Others(folder.Path(), {"manifest.csv"}).size(), 1u) << "the other one's alone";
}

TEST(StreamedFile, OneNeverCommittedLeavesTheOldFileAndNoTemporaryFile) {
    const test_support::TempFolder folder("streamed-file");
    const fs::path target = folder.Write("manifest.csv", "old");
    {
        StreamedFile file;
        ASSERT_TRUE(file.Open(target, true));
        file.Write(std::string(200000, 'n'));
    }
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_TRUE(Others(folder.Path(), {"manifest.csv"}).empty());
}

// A replaced file keeps its own permission bits, never a set-id or sticky bit; without
// `replace` a file there, or one that appears meanwhile, is kept.
TEST(StreamedFile, ReplacesOnlyWhenAskedAndNeverCarriesSetIdBits) {
    const test_support::TempFolder folder("streamed-file");
    const fs::path target = folder.Write("manifest.csv", "old");
    StreamedFile file;
    const auto refused = file.Open(target, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error(), target.string() + " exists already (give --force to overwrite it)");

    for (const mode_t old : {mode_t{0640}, mode_t{04755}, mode_t{01777}, mode_t{0606}}) {
        ASSERT_EQ(::chmod(target.c_str(), old), 0);
        ASSERT_TRUE(file.Open(target, true));
        file.Write("new");
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadWholeFile(target), "new");
        EXPECT_EQ(PermissionsOf(target), old & 0777) << std::oct << old;
    }

    const fs::path fresh = folder.Path() / "fresh.csv";
    ASSERT_TRUE(file.Open(fresh, false));
    file.Write("mine");
    test_support::WriteWholeFile(fresh, "theirs"); // appears while the file is written
    const auto lost = file.Commit();
    ASSERT_FALSE(lost);
    EXPECT_NE(lost.Error().find("exists already"), std::string::npos) << lost.Error();
    EXPECT_EQ(ReadWholeFile(fresh), "theirs");
    EXPECT_TRUE(Others(folder.Path(), {"manifest.csv", "fresh.csv"}).empty());
}

// A link, a FIFO, a folder or a device of the target's name is refused, never followed or
// written through: when the file is opened, and when it is renamed into place.
TEST(StreamedFile, RefusesTargetsThatAreNotRegularFiles) {
    const test_support::TempFolder folder("streamed-file");
    const fs::path elsewhere = folder.Write("elsewhere", "keep");
    const fs::path target = folder.Path() / "manifest.csv";
    const auto makeLink = [&] { fs::create_symlink(elsewhere, target); };
    const auto makeFifo = [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0); };
    const auto makeFolder = [&] { fs::create_directory(target); };
    const auto makeDevice = [&] {
        ASSERT_EQ(::mknod(target.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
    };
    std::vector<std::pair<const char *, std::function<void()>>> kinds = {
        {"a link", makeLink}, {"a FIFO", makeFifo}, {"a folder", makeFolder}};
    if (::getuid() == 0)
        kinds.emplace_back("a device", makeDevice);
    for (const auto &[what, make] : kinds)
        for (const bool atCommit : {false, true}) {
            SCOPED_TRACE(std::string(what) + (atCommit ? ", made while written" : ""));
            fs::remove_all(target);
            StreamedFile file;
            if (!atCommit)
                make();
            auto result = file.Open(target, true);
            if (atCommit) {
                ASSERT_TRUE(result) << result.Error();
                file.Write("new");
                make();
                result = file.Commit();
            }
            ASSERT_FALSE(result);
            EXPECT_EQ(result.Error(),
                      "cannot write " + target.string() + ": it is not a regular file");
            EXPECT_EQ(ReadWholeFile(elsewhere), "keep");
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_TRUE(Others(folder.Path(), {"elsewhere", "manifest.csv"}).empty());
        }
}

// A write that fails (here the file size limit, as a full disk would) is said by Commit,
// and the target keeps what it held.
TEST(StreamedFile, AFailedWriteIsSaidAndLeavesTheTargetAsItWas) {
    const test_support::TempFolder folder("streamed-file");
    const fs::path target = folder.Write("manifest.csv", "old");
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    StreamedFile file;
    const auto opened = file.Open(target, true);
    for (int k = 0; k < 10 && opened; ++k)
        file.Write(std::string(50000, 'x'));
    const auto committed = opened ? file.Commit() : opened;
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(opened) << opened.Error();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.Error(),
              "cannot write " + target.string() + ": " + host::FileErrorReason(EFBIG));
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_TRUE(Others(folder.Path(), {"manifest.csv"}).empty());
}

} // namespace
} // namespace host
