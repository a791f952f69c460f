// What qpx reads and writes when a name is not a plain file: FIFOs, devices and links as
// inputs and outputs, as root meets them in folders that other users can write.
#include "tests/support/fifo_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <future>

namespace qpx {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramOutcome;
using test_support::ProgramRun;
using test_support::ReadWholeFile;
using test_support::TempFolder;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

class QpxFiles : public ::testing::Test {
protected:
    // qpx with `arguments`, run in the test's folder through the shell, so that standard
    // output can be sent where a user would send it.
    ProgramOutcome Qpx(const std::string &arguments) const {
        return ProgramRun("/bin/sh", {"-c", "exec '" QPX_BINARY "' " + arguments})
            .Environment(test_support::InheritedEnvironment())
            .InFolder(folder_.Path())
            .Run();
    }
    fs::path At(std::string_view name) const { return folder_.Path() / name; }
    std::string Library() const { return "'" QPX_DEMO_LIBRARY "'"; }

    TempFolder folder_;
};

TEST_F(QpxFiles, AnInputThatIsNotAFileIsRefusedAtOnce) {
    // Nothing ever writes into the FIFO: a program that opened it first would wait for good.
    ASSERT_EQ(::mkfifo(At("waits.qpx").c_str(), 0600), 0);
    fs::create_symlink("waits.qpx", At("link.qpl"));
    const char *commands[] = {"info waits.qpx",
                              "info link.qpl",
                              "render waits.qpx -o out.png",
                              "thumbnail waits.qpx thumb.png",
                              "extract waits.qpx -d pages",
                              "encode waits.qpx -o out.qpx",
                              "pack lib.qpl PAGE1=waits.qpx"};
    for (const char *command : commands) {
        const ProgramOutcome run = Qpx(command);
        EXPECT_EQ(run.exitStatus, 2) << command << ": " << run.standardError;
        EXPECT_NE(run.standardError.find("it is a FIFO (a named pipe), not a file"),
                  std::string::npos)
            << command << ": " << run.standardError;
    }
    for (const char *made : {"out.png", "thumb.png", "pages", "out.qpx", "lib.qpl"})
        EXPECT_FALSE(fs::exists(At(made))) << made;
}

TEST_F(QpxFiles, AnOutputThatIsAFifoGetsThePngWithOrWithoutForce) {
    const fs::path fifo = At("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char *force : {"", " --force"}) {
        std::future<std::string> reader = test_support::ReadFifo(fifo);
        const ProgramOutcome run = Qpx("render " + Library() + " page1 -o pipe.png" + force);
        EXPECT_EQ(run.exitStatus, 0) << force << ": " << run.standardError;
        EXPECT_EQ(reader.get().substr(0, kPngSignature.size()), kPngSignature) << force;
        struct stat info {};
        ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << force;
    }
}

TEST_F(QpxFiles, ALinkToStandardOutputWritesStandardOutput) {
    // The program's own standard output, as /dev/stdout leads to it; a file here, as when a
    // user sends the output to one.
    fs::create_symlink("/proc/self/fd/1", At("stdout.png"));
    for (const char *force : {"", " --force"}) {
        const ProgramOutcome run =
            Qpx("render " + Library() + " page1 -o stdout.png" + force + " > got.png");
        EXPECT_EQ(run.exitStatus, 0) << force << ": " << run.standardError;
        EXPECT_EQ(ReadWholeFile(At("got.png")).substr(0, kPngSignature.size()), kPngSignature);
        EXPECT_TRUE(fs::is_symlink(At("stdout.png")));
    }
}

TEST_F(QpxFiles, ADeviceNodeAsOutputStaysADevice) {
    const fs::path node = At("null.png");
    // A node of the null device, made in the test's own folder.
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
    for (const char *force : {"", " --force"}) {
        const ProgramOutcome run = Qpx("render " + Library() + " page1 -o null.png" + force);
        EXPECT_EQ(run.exitStatus, 0) << force << ": " << run.standardError;
        struct stat info {};
        ASSERT_EQ(::lstat(node.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << force;
        EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
    }
}

TEST_F(QpxFiles, ALinkPlantedByAnotherUserIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root follows links of other users";
    fs::create_directory(At("system"));
    const fs::path program = At("system/program");
    test_support::WriteWholeFile(program, "a set-user-ID program");
    ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
    fs::create_symlink(program, At("out.png"));
    ASSERT_EQ(::lchown(At("out.png").c_str(), test_support::kNobody, test_support::kNobody), 0);
    const ProgramOutcome run = Qpx("render " + Library() + " page1 -o out.png --force");
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.standardError.find("symbolic link of another user's"), std::string::npos)
        << run.standardError;
    EXPECT_EQ(ReadWholeFile(program), "a set-user-ID program");
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 04755u);
}

// A file larger than qpx reads whole is read by the picture library from the disk as it
// needs it, under its own name or one that stands for it: the pages are those of the
// library it begins with. Standard input, which can be read only once, is refused then.
TEST_F(QpxFiles, AFileTooLargeToReadWholeIsReadFromTheDisk) {
    const ProgramOutcome small = Qpx("render " + Library() + " page1 -o small.png");
    ASSERT_EQ(small.exitStatus, 0) << small.standardError;
    const off_t larger = (off_t{64} << 20) + 4096; // holes: nothing of it is written
    for (const char *name : {"BIG.QPL", "big.bin"}) {
        fs::copy_file(QPX_DEMO_LIBRARY, At(name));
        ASSERT_EQ(::truncate(At(name).c_str(), larger), 0);
        const ProgramOutcome run =
            Qpx(std::string("render ") + name + " page1 -o page.png --force");
        EXPECT_EQ(run.exitStatus, 0) << name << ": " << run.standardError;
        EXPECT_EQ(ReadWholeFile(At("page.png")), ReadWholeFile(At("small.png"))) << name;
        const ProgramOutcome info = Qpx(std::string("info ") + name);
        EXPECT_EQ(info.exitStatus, 0) << name << ": " << info.standardError;
        EXPECT_NE(info.standardOutput.find("library with 3 pictures"), std::string::npos)
            << info.standardOutput;
    }
    const ProgramOutcome piped = Qpx("render - page1 -o piped.png < BIG.QPL");
    EXPECT_EQ(piped.exitStatus, 2);
    EXPECT_NE(piped.standardError.find("standard input holds more than 64 MB"), std::string::npos)
        << piped.standardError;
    EXPECT_FALSE(fs::exists(At("piped.png")));
}

} // namespace
} // namespace qpx
