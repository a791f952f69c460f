/*
 * Checks the whole-file writers against real temporary folders: the functions that write one file,
 * and AtomicFileGroup, which takes files through Add and puts them under their names at Commit. A
 * typical test prepares the target as a file, link, FIFO, device node or folder, calls a writer,
 * then compares the result or error text, the target's content and mode, and the names in the
 * folder, where a leftover temporary file would show. The table kWriters sends one case through
 * three functions. Results also depend on process-wide state: the umask, which a guard object sets
 * and restores, and the user id, since some cases need root.
 */
#include "host/atomic_file.h"

#include "tests/support/fifo_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <set>

namespace host {
namespace {

namespace fs = std::filesystem;
using test_support::ReadWholeFile;
using test_support::TempFolder;

// Lists one level of the folder, names only. Names starting with a dot are included, so a hidden
// temporary file makes a comparison fail, and the set makes the order of the directory irrelevant.
std::set<std::string> Names(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Gives a view of the text's own memory without copying it, so the text must outlive the span. The
// callers here pass string literals, which live as long as the program.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

// Uses lstat, so a symbolic link is described itself and not the file behind it. The result holds
// the file type as well as the permissions: callers mask with 07777 or ask S_ISFIFO and S_ISCHR.
// If lstat fails, the test is marked as failed and the mode returned is 0.
mode_t ModeOf(const fs::path &path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Sets the process's umask for the life of the object.
class Umask {
public:
    // umask both sets the new mask and returns the old one, so a single call is enough to remember
    // what the destructor must put back.
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }
    // A copy would restore the old mask a second time, when its own life ends.
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t previous_;
};

// The three ways the programs write a file that a user names, for tables of cases.
struct Writer {
    const char *name;
    std::function<bool(const fs::path &, std::string_view)> write; // true when written
};

// The order matters: the FIFO and device tests take entries 0 and 1, the two that write through
// such targets, and leave out the last, which reports anything already there as AlreadyExists. For
// the second and third entries false covers both an error and AlreadyExists, so a test that cares
// which one it was calls the function directly.
const Writer kWriters[] = {
    {"WriteFileAtomically",
     [](const fs::path &path, std::string_view bytes) {
         return static_cast<bool>(WriteFileAtomically(path, bytes));
     }},
    {"WriteFileUnlessRegularFileExists",
     [](const fs::path &path, std::string_view bytes) {
         const auto written = WriteFileUnlessRegularFileExists(path, Bytes(bytes));
         return written && *written == NewFile::Written;
     }},
    {"WriteNewFileAtomically",
     [](const fs::path &path, std::string_view bytes) {
         const auto written = WriteNewFileAtomically(path, Bytes(bytes));
         return written && *written == NewFile::Written;
     }},
};

TEST(WriteFileAtomically, ANewFileGetsTheUmasksPermissions) {
    const TempFolder folder;
    // A new file starts from 0666, and 0666 without the bits of 027 is 0640.
    const Umask mask(027);
    for (const Writer &writer : kWriters) {
        // Each writer gets a target of its own, because two of the three do not write over a
        // regular file left by the one before.
        const fs::path target = folder.Path() / (std::string(writer.name) + ".png");
        ASSERT_TRUE(writer.write(target, "new")) << writer.name;
        EXPECT_EQ(ModeOf(target) & 07777, 0640u) << writer.name;
        EXPECT_EQ(ReadWholeFile(target), "new") << writer.name;
    }
}

TEST(WriteFileAtomically, AReplacedFileKeepsAtMostItsOwnPermissionBits) {
    const TempFolder folder;
    const Umask mask(022);
    struct Case {
        mode_t before, after;
    };
    // The set-user-ID, set-group-ID and sticky bits go and the rest stays: 04755 becomes 0755 and
    // 06777 becomes 0777. The 0666 row shows that the umask of 022 is not applied to a replaced
    // file, as that would give 0644.
    const Case cases[] = {
        {0640, 0640},  {0600, 0600},  {0666, 0666},  {04755, 0755},
        {02755, 0755}, {01777, 0777}, {06777, 0777},
    };
    for (const Case &c : cases) {
        const fs::path target = folder.Write("out.png", "old");
        ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
        ASSERT_TRUE(WriteFileAtomically(target, std::string_view("new")));
        EXPECT_EQ(ModeOf(target) & 07777, c.after) << std::oct << c.before;
        EXPECT_EQ(ReadWholeFile(target), "new");
        fs::remove(target);
    }
}

TEST(WriteFileAtomically, ALinkToAFileHasThatFileReplacedInItsOwnFolderWithoutItsSetIdBits) {
    const TempFolder folder;
    fs::create_directory(folder.Path() / "elsewhere");
    const fs::path program = folder.Write("elsewhere/program", "a set-user-ID program");
    ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
    const fs::path link = folder.Path() / "out.png";
    fs::create_symlink(program, link);
    const auto written = WriteFileAtomically(link, std::string_view("png"));
    ASSERT_TRUE(written) << written.Error();
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(ReadWholeFile(program), "png");
    EXPECT_EQ(ModeOf(program) & 07777, 0755u);
    // Both folders are compared, the link's and the file's, so a temporary file left in either one
    // would be noticed.
    EXPECT_EQ(Names(folder.Path() / "elsewhere"), std::set<std::string>{"program"});
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"elsewhere", "out.png"}));
    // Without the leave to replace, the file behind the link is kept.
    const auto kept = WriteFileUnlessRegularFileExists(link, Bytes("again"));
    ASSERT_TRUE(kept) << kept.Error();
    EXPECT_EQ(*kept, NewFile::AlreadyExists);
    EXPECT_EQ(ReadWholeFile(program), "png");
}

TEST(WriteFileAtomically, LinksThatAreNotFollowedAreRefusedAndTouchNothing) {
    const TempFolder folder;
    const fs::path victim = folder.Write("victim", "the system's file");
    ASSERT_EQ(::chmod(victim.c_str(), 04755), 0);
    fs::create_symlink(folder.Path() / "nothing-here", folder.Path() / "dangling.png");
    std::vector<std::pair<std::string, std::string>> cases = {
        {"dangling.png", "it is a symbolic link to nothing"},
    };
    if (::geteuid() == 0) {
        // A link that another user planted in a shared folder is not followed by root.
        const fs::path planted = folder.Path() / "planted.png";
        fs::create_symlink(victim, planted);
        // lchown changes the owner of the link itself, where chown would follow it and change the
        // victim. Giving a file to another user needs privilege, hence the check for root above.
        ASSERT_EQ(::lchown(planted.c_str(), test_support::kNobody, test_support::kNobody), 0);
        cases.push_back({"planted.png", "it is a symbolic link of another user's, which is not "
                                        "followed"});
    }
    for (const auto &[name, reason] : cases) {
        const fs::path target = folder.Path() / name;
        for (const Writer &writer : kWriters)
            EXPECT_FALSE(writer.write(target, "png")) << writer.name << " " << name;
        const auto written = WriteFileAtomically(target, std::string_view("png"));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.Error(), "cannot write " + target.string() + ": " + reason);
        EXPECT_TRUE(fs::is_symlink(target)) << name;
    }
    EXPECT_EQ(ReadWholeFile(victim), "the system's file");
    EXPECT_EQ(ModeOf(victim) & 07777, 04755u);
    // Opening a dangling link with leave to create would make the file it points to, so its
    // absence shows the link was not followed.
    EXPECT_FALSE(fs::exists(folder.Path() / "nothing-here"));
}

TEST(WriteFileAtomically, AFifoOrALinkToOneIsWrittenThroughAndStays) {
    const TempFolder folder;
    const fs::path fifo = folder.Path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = folder.Path() / "link.png";
    fs::create_symlink(fifo, link);
    for (const fs::path &target : {fifo, link}) {
        // With and without the leave to replace a file: a FIFO is no file to keep.
        for (const Writer &writer : {kWriters[0], kWriters[1]}) {
            // The reader has to be started first: opening a FIFO for writing waits until some
            // process opens it for reading. The future's get then waits for the text that came
            // through.
            std::future<std::string> reader = test_support::ReadFifo(fifo);
            EXPECT_TRUE(writer.write(target, "through the pipe")) << writer.name;
            EXPECT_EQ(reader.get(), "through the pipe") << writer.name << " " << target;
            EXPECT_TRUE(S_ISFIFO(ModeOf(fifo))) << writer.name;
        }
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"link.png", "pipe.png"}));
    // A file that chooses a free name never writes into anything that is there.
    const auto fresh = WriteNewFileAtomically(fifo, Bytes("x"));
    // No reader is waiting now, so a plain blocking open of the FIFO for writing would hang here.
    // The answer is a success holding AlreadyExists, not an error.
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, NewFile::AlreadyExists);
}

TEST(WriteFileAtomically, ADeviceNodeIsWrittenThroughNeverReplaced) {
    const TempFolder folder;
    const fs::path node = folder.Path() / "null.png";
    // A node of the null device, made in the test's own folder.
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
    for (const Writer &writer : {kWriters[0], kWriters[1]}) {
        EXPECT_TRUE(writer.write(node, "a PNG")) << writer.name;
        const mode_t mode = ModeOf(node);
        // The null device swallows the bytes, so there is no content to compare. A replacement
        // would be a regular file under the same name, which the type test tells apart.
        EXPECT_TRUE(S_ISCHR(mode)) << writer.name;
    }
    struct stat info {};
    ASSERT_EQ(::stat(node.c_str(), &info), 0);
    EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"null.png"});
}

TEST(WriteFileAtomically, TemporaryNamesCannotBeTakenBeforehand) {
    // Another user of a shared folder makes every name a predictable scheme would use:
    // the program's own id with a counter.
    const TempFolder folder;
    // With process id 4321 these are .out.png.4321-0.tmp up to .out.png.4321-999.tmp.
    for (int n = 0; n < 1000; ++n)
        folder.Write(".out.png." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp",
                     "");
    const size_t squatted = Names(folder.Path()).size();
    const fs::path target = folder.Write("out.png", "old");
    const auto written = WriteFileAtomically(target, std::string_view("new"));
    ASSERT_TRUE(written) << written.Error();
    EXPECT_EQ(ReadWholeFile(target), "new");
    AtomicFileGroup group;
    ASSERT_TRUE(group.Add(folder.Path() / "index.html", std::string_view("page")));
    ASSERT_TRUE(group.Commit());
    // The count was taken before out.png existed, so the two additions are out.png and index.html:
    // 1000 names become 1002.
    EXPECT_EQ(Names(folder.Path()).size(), squatted + 2) << "no temporary file is left";
}

TEST(AtomicFileGroup, TakesOnlyMissingOrRegularFilesAndFollowsNoLink) {
    const TempFolder folder;
    const fs::path victim = folder.Write("victim", "not the export's");
    // The link leads to an ordinary file, which WriteFileAtomically would replace behind the link.
    // A group is stricter and refuses at Add, before anything is committed.
    fs::create_symlink(victim, folder.Path() / "index.html");
    ASSERT_EQ(::mkfifo((folder.Path() / "page0.png").c_str(), 0600), 0);
    for (const char *name : {"index.html", "page0.png"}) {
        AtomicFileGroup group;
        const fs::path target = folder.Path() / name;
        const auto added = group.Add(target, std::string_view("export"));
        ASSERT_FALSE(added) << name;
        EXPECT_EQ(added.Error(), "cannot write " + target.string() + ": it is not a regular file");
    }
    EXPECT_EQ(ReadWholeFile(victim), "not the export's");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"index.html", "page0.png", "victim"}));
}

TEST(WriteFileAtomically, ReplacesAFileWholeKeepingItsPermissionsAndLeavesNothingElse) {
    const TempFolder folder;
    // The old content is far longer than the new three bytes, so writing over it in place without
    // truncating would leave a tail of the old.
    const fs::path target = folder.Write("out.png", std::string(10000, 'o'));
    ::chmod(target.c_str(), 0640);
    const auto written = WriteFileAtomically(target, std::string_view("new"));
    ASSERT_TRUE(written) << written.Error();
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
        const fs::path target = folder.Path() / c.target;
        const auto written = WriteFileAtomically(target, std::string_view("bytes"));
        EXPECT_FALSE(written) << c.target;
        EXPECT_EQ(written.Error(), "cannot write " + target.string() + ": " + c.reason);
    }
    // The folder "missing" is not in the list: a missing parent folder is reported, not created.
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"file", "taken"}));
    EXPECT_EQ(Names(folder.Path() / "taken"), std::set<std::string>{"inside"});
}

TEST(WriteNewFileAtomically, NeverReplacesAFile) {
    const TempFolder folder;
    const fs::path taken = folder.Write("orlave-0001.png", "someone else's");
    // Three outcomes are told apart: Written, AlreadyExists, which is still a success so that the
    // caller can try another name, and an error with a text, as for the missing folder at the end.
    const auto onTaken = WriteNewFileAtomically(taken, Bytes("mine"));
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
        // The first Add succeeds and the second fails, then the block ends without Commit.
        // Destroying the group must drop the page already taken in, which the checks after the
        // block confirm by the old content and the list of names.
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
    // A successful Add changes nothing under the target's name; both targets still hold their old
    // content until Commit.
    EXPECT_EQ(ReadWholeFile(page), "old page") << "nothing is replaced before Commit";
    const auto committed = group.Commit();
    ASSERT_TRUE(committed) << committed.Error();
    EXPECT_EQ(ReadWholeFile(page), "new page");
    EXPECT_EQ(ReadWholeFile(index), "new index");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"index.html", "page0.png"}));
}

} // namespace
} // namespace host
