/*
 * Checks how a program run ends: by starting another program in its place, by a normal end, or by
 * an end after a failure. Ends that stay in the process arrive as a ProgramExit, which the tests
 * catch to read its status and then look at the files and the screen. Where a real start may
 * replace the process, the run goes into a forked child, and its exit status and the files it
 * wrote are the evidence. A last test covers the heap amount a program gives back and reclaims.
 */
#include "tests/support/test_machine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace services {
namespace {

using test_support::ReadWholeFile;
using testing::ErrorOf;
using testing::InFolder;
using testing::TempFolder;
using testing::TestRuntime;
namespace fs = std::filesystem;

void WriteFile(const std::string &path, const std::string &bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << bytes;
    // The mode given to a new file by the stream depends on the umask, so it is set outright here.
    // The 0644 default leaves a file that may not be run.
    chmod(path.c_str(), mode);
}

// Runs `body` in a child process with its standard output going to `outputPath`, and gives
// back the child's exit status. The child ends with the status of the ProgramExit it
// raises, or 100 if it comes back.
template <typename Body> int InChild(const std::string &outputPath, Body body) {
    // A successful start replaces the calling process, which would end the whole test run if it
    // were not in a child.
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // From here on whatever is written to descriptor 1 lands in the file, also by a program
        // started in the child's place.
        dup2(out, STDOUT_FILENO);
        close(out);
        try {
            body();
        } catch (const pc::ProgramExit &exit) {
            // _exit doesn't write out the stdio buffers, so text printed just before the end would
            // be lost without this.
            std::fflush(nullptr);
            _exit(exit.status);
        } catch (...) {
            // 101 marks any other exception, which keeps it apart from a body that simply came
            // back (100).
            _exit(101);
        }
        _exit(100);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RunProgramTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Has to be declared after folder: it needs the folder's path when it is made, and it is
    // destroyed first, while the folder still exists. The tests rely on it for their bare file
    // names.
    InFolder inFolder{folder.Path()};
};

TEST_F(RunProgramTest, MissingProgramIsFileNotFoundBeforeAnythingIsClosed) {
    TestRuntime t;
    t.runtime.files.OpenRecordFile("ORLAVE.CAT", 6, 73, AccessMode::Random);
    t.runtime.screen.SetScreenMode(12);
    // The program is looked for before anything is given up, so after this error the caller can go
    // on with its open file and its screen mode 12.
    EXPECT_EQ(ErrorOf([&] { t.runtime.RunProgram("TRELAN2.EXE"); }), error::FileNotFound);
    EXPECT_TRUE(t.runtime.files.IsOpen(6));
    EXPECT_EQ(t.runtime.screen.Mode(), 12);
}

TEST_F(RunProgramTest, FoldersAndFilesThatMayNotRunAreAccessErrors) {
    TestRuntime t;
    // Shows that a folder is found as a program too, since "menu" gets .EXE added and is matched
    // without regard to case, and is then refused.
    fs::create_directory("MENU.EXE");
    WriteFile("PLAIN.EXE", "#!/bin/sh\n", 0644);
    EXPECT_EQ(ErrorOf([&] { t.runtime.RunProgram("menu"); }), error::PathFileAccessError);
    EXPECT_EQ(ErrorOf([&] { t.runtime.RunProgram("PLAIN.EXE"); }), error::PathFileAccessError);
}

TEST_F(RunProgramTest, StartsTheProgramWithTheEnvironmentBlockAndTheCommandTail) {
    WriteFile("TRELAN2.EXE",
              "#!/bin/sh\n"
              "for word in \"$@\"; do echo \"[$word]\"; done > args.txt\n"
              "echo \"FOO=$FOO\" > env.txt\n"
              "echo \"DIRCMD=${DIRCMD-absent}\" >> env.txt\n"
              "exit 7\n",
              0755);
    const int status = InChild("out.txt", [] {
        TestRuntime t({}, {"/a", "Two words", " x "}, {"FOO=bar", "DIRCMD=/W"});
        t.runtime.screen.SetScreenMode(12);
        // An empty value removes the variable. The script can tell the difference, since
        // ${DIRCMD-absent} gives "absent" only when the variable is unset, not when it is empty.
        t.runtime.SetEnvironmentString("DIRCMD=");
        t.runtime.RunProgram("trelan2"); // ".EXE" added, matched without regard to case
    });
    EXPECT_EQ(status, 7) << "the program ran in the child's place";
    EXPECT_EQ(ReadWholeFile("args.txt"), "[/a]\n[Two words]\n[ x ]\n")
        << "its own command tail as given, not the prepared one";
    EXPECT_EQ(ReadWholeFile("env.txt"), "FOO=bar\nDIRCMD=absent\n");
}

TEST_F(RunProgramTest, DosExecutableFailsLateWithR6006AfterEverythingIsClosed) {
    // The length is given because the text holds zero bytes, at the first of which a plain string
    // literal would be cut off.
    WriteFile("TRELAN2.EXE", std::string("MZ\x90\0\x03\0\0\0", 8), 0755);
    TestRuntime t;
    t.runtime.files.OpenRecordFile("ORLAVE.CAT", 6, 73, AccessMode::Random);
    t.runtime.screen.SetScreenMode(12);
    int status = -1;
    ::testing::internal::CaptureStdout();
    try {
        // No child is needed here: the file is refused with a ProgramExit instead of replacing the
        // process.
        t.runtime.RunProgram("TRELAN2.EXE");
    } catch (const pc::ProgramExit &exit) {
        status = exit.status;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "run-time error R6006\n- bad format on exec\n");
    EXPECT_EQ(status, 255);
    // Unlike with a missing program, the failure comes after the files are closed and the text
    // mode is back.
    EXPECT_FALSE(t.runtime.files.IsOpen(6));
    EXPECT_EQ(t.machine.Adapter().Mode(), pc::ScreenMode::Text);
}

TEST_F(RunProgramTest, FileTheSystemCannotStartIsBadFormatToo) {
    // Marked as executable, so it passes the check of permissions and fails only when the system
    // is asked to start it.
    WriteFile("JUNK.EXE", std::string("\x7f\x01garbage", 9), 0755);
    const int status = InChild("out.txt", [] {
        TestRuntime t;
        t.runtime.RunProgram("junk.exe");
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(ReadWholeFile("out.txt"), "run-time error R6006\n- bad format on exec\n");
}

TEST(EndProgram, ClosesFilesRestoresTheStartModeAndEndsWithStatusZero) {
    TempFolder folder;
    TestRuntime t;
    t.runtime.files.OpenRecordFile(folder / "f", 6, 73, AccessMode::Random);
    t.runtime.screen.SetScreenMode(12);
    int status = -1;
    try {
        t.runtime.EndProgram();
    } catch (const pc::ProgramExit &exit) {
        status = exit.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(t.runtime.files.IsOpen(6));
    EXPECT_EQ(t.machine.Adapter().Mode(), pc::ScreenMode::Text);
}

TEST(EndProgram, KeepsTheTextScreenWhenTheModeIsTheStartMode) {
    TestRuntime t;
    // With the text mode already on there is no mode switch to clear the screen, so this line must
    // still be there after the end.
    t.runtime.screen.PrintText("goodbye", false);
    try {
        t.runtime.EndProgram();
    } catch (const pc::ProgramExit &) {
    }
    EXPECT_EQ(testing::GridRow(t.machine.Text(), 1), testing::Padded("goodbye"));
}

struct FailureEnd {
    // Stays -1 if EndProgramAfterFailure comes back without raising ProgramExit.
    int status = -1;
    std::string standardError;
};

// Ends the run through EndProgramAfterFailure with "Out of luck" and status 7.
FailureEnd EndAfterFailure(Runtime &runtime) {
    FailureEnd end;
    ::testing::internal::CaptureStderr();
    try {
        runtime.EndProgramAfterFailure("Out of luck", 7);
    } catch (const pc::ProgramExit &exit) {
        end.status = exit.status;
    }
    end.standardError = ::testing::internal::GetCapturedStderr();
    return end;
}

// The text mode is the start mode, so the screen keeps what was printed after the end.
TEST(EndProgramAfterFailure, KeepsTheMessageUntilAKeyAndSaysItOnStandardError) {
    TempFolder folder;
    TestRuntime t("x");
    t.runtime.files.OpenRecordFile(folder / "f", 6, 73, AccessMode::Random);
    // The line end puts the failure message on row 2, and its own line end leaves the cursor on
    // row 3.
    t.runtime.screen.PrintText("before", true);
    const uint32_t ticksBefore = t.machine.Ticks();
    const FailureEnd end = EndAfterFailure(t.runtime);
    EXPECT_EQ(end.standardError, "Out of luck\n");
    EXPECT_EQ(end.status, 7);
    EXPECT_EQ(testing::GridRow(t.machine.Text(), 2), testing::Padded("Out of luck"));
    EXPECT_EQ(t.runtime.screen.CursorRow(), 3) << "printed with a line end";
    EXPECT_GE(t.machine.Ticks() - ticksBefore, 9u) << "the short delay before the key";
    EXPECT_FALSE(t.runtime.files.IsOpen(6));
}

// Without a key script the wait for the key runs the script out (the headless machine says
// so); a key typed ahead does not end the wait, and the failure's status is kept.
TEST(EndProgramAfterFailure, DropsKeysTypedAheadAndKeepsItsStatusWhenTheWaitIsCutShort) {
    TestRuntime t;
    // If this key were taken as the answer, the wait would end at once and the script would never
    // run out, which the last check looks for.
    t.machine.Keyboard().Push({'a', 0});
    const FailureEnd end = EndAfterFailure(t.runtime);
    EXPECT_EQ(end.status, 7);
    // Only the start is compared, because the machine's own words about the script follow the
    // message.
    EXPECT_EQ(end.standardError.rfind("Out of luck\n", 0), 0u) << end.standardError;
    EXPECT_NE(end.standardError.find("key script has run out"), std::string::npos)
        << end.standardError;
}

TEST(ReleaseHeap, GivesBackAndTakesBackNoMoreThanWasGiven) {
    TestRuntime t;
    // A change of 0 alters nothing and gives the present amount to compare with.
    const int32_t start = t.runtime.ReleaseHeap(0);
    EXPECT_EQ(t.runtime.ReleaseHeap(-33000), start - 33000);
    // Asks for 40000 back when only 33000 were given, and ends at the starting amount, not 7000
    // above it.
    EXPECT_EQ(t.runtime.ReleaseHeap(40000), start);
}

} // namespace
} // namespace services
