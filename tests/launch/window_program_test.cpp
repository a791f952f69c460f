// What a program does about a window: a program linked whole hands the run to its windowed
// twin, and a program that opens windows loads the window module; both find these
// companions from their own location alone (launch/program_place.h), in
// lib/orlave (the install's library folder, which a packager may name otherwise) below the
// folder above a program's own, or beside a twin. The real programs are copied into a layout
// of their own in a temporary folder, away from the build folder, whose files they must
// never find.
#include "launch/program_place.h"
#include "launch/window_program.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace launch {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::TempFolder;

TEST(RunWindowProgram, AMissingTwinIsSaidWithEveryPlaceLookedIn) {
    char name[] = "orlave-no-such-twin";
    char *argv[] = {name, nullptr};
    const std::string failure = RunWindowProgram("orlave-no-such-twin", argv);
    EXPECT_NE(failure.find("cannot open a window"), std::string::npos) << failure;
    const host::Result<fs::path> place = WindowFilePlace("orlave-no-such-twin");
    ASSERT_TRUE(place) << place.Error();
    EXPECT_NE(failure.find(place->string()), std::string::npos) << failure;
}

TEST(OpenWithoutWindows, OpensAHeadlessMachineAndRefusesAWindow) {
    pc::MachineOptions options;
    options.headless = true;
    EXPECT_NE(OpenWithoutWindows(options), nullptr);
    options.headless = false;
    EXPECT_THROW(OpenWithoutWindows(options), pc::DisplayUnavailable);
}

// The build's programs: the one a user runs, and the one that opens the window (its twin, or
// the program itself when it is not linked whole).
struct Program {
    const char *name;
    const char *binary;
    const char *windowed;
    std::vector<std::string> arguments; // a run that asks for a window, in a folder that
                                        // holds the demo library
};

const Program kPrograms[] = {
    {"orlave", ORLAVE_BINARY, ORLAVE_WINDOWED_BINARY, {"--mute"}},
    {"qpx", QPX_BINARY, QPX_WINDOWED_BINARY, {"view", "ORLAVE.QPL"}},
};

constexpr bool kLinkedWhole = ORLAVE_LINKED_WHOLE;

// A copy of `from` at `to`, with its folders, executable.
void Place(const fs::path &from, const fs::path &to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
    fs::permissions(to, fs::perms::owner_all);
}

// A folder to run in, with the demo library that qpx view shows.
void HoldTheDemoLibrary(const TempFolder &folder) {
    fs::copy_file(ORLAVE_DEMO_DIR "/ORLAVE.QPL", folder.Path() / "ORLAVE.QPL");
}

// The run said nothing of the build folder.
void ExpectNoBuildFolder(const test_support::ProgramOutcome &run) {
    EXPECT_EQ(run.standardError.find(ORLAVE_BUILD_FOLDER), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardOutput.find(ORLAVE_BUILD_FOLDER), std::string::npos)
        << run.standardOutput;
}

// A program installed without its companion (a split package, a partial uninstall) says
// which companion is missing and where it looked, and starts nothing: neither the build's
// twin nor the build's module, though both are there.
TEST(WindowCompanions, AMissingCompanionIsSaidWithThePlaceLookedIn) {
    for (const Program &program : kPrograms) {
        struct Case {
            const char *binary;
            fs::path placedIn; // under the prefix
            fs::path missing;  // under the prefix
        };
        const fs::path companions = ORLAVE_COMPANION_DIR;
        std::vector<Case> cases;
        if (kLinkedWhole) {
            cases.push_back(
                {program.binary, "bin", companions / (std::string(program.name) + "-windowed")});
            cases.push_back({program.windowed, companions, companions / "orlave-window.so"});
        } else {
            cases.push_back({program.binary, "bin", companions / "orlave-window.so"});
        }
        for (const Case &c : cases) {
            SCOPED_TRACE((c.placedIn / fs::path(c.binary).filename()).string() + " without " +
                         c.missing.string());
            const TempFolder prefix("companions");
            HoldTheDemoLibrary(prefix);
            const fs::path placed = prefix.Path() / c.placedIn / fs::path(c.binary).filename();
            Place(c.binary, placed);
            const auto run = ProgramRun(placed, program.arguments).InFolder(prefix.Path()).Run();
            EXPECT_EQ(run.exitStatus, 2) << run.standardError;
            const std::string said =
                "is not installed (looked for " + (prefix.Path() / c.missing).string() + ")";
            EXPECT_NE(run.standardError.find(said), std::string::npos) << run.standardError;
            ExpectNoBuildFolder(run);
        }
    }
}

// A program linked whole hands the whole run to the twin in lib/orlave below the folder above
// its own: its arguments, its environment and its current folder.
TEST(WindowCompanions, AProgramLinkedWholeRunsTheTwinBelowItsPrefix) {
    if (!kLinkedWhole)
        GTEST_SKIP() << "the programs are not linked whole: each opens its windows itself";
    for (const Program &program : kPrograms) {
        SCOPED_TRACE(program.name);
        const TempFolder prefix("companions");
        HoldTheDemoLibrary(prefix);
        const fs::path placed = prefix.Path() / "bin" / program.name;
        Place(program.binary, placed);
        // A stand-in twin that says where it lies and what it was given.
        const fs::path twin =
            prefix.Path() / ORLAVE_COMPANION_DIR / (std::string(program.name) + "-windowed");
        fs::create_directories(twin.parent_path());
        test_support::WriteWholeFile(twin, "#!/bin/sh\necho \"$0 in $PWD with $MARK:\" \"$@\"\n");
        fs::permissions(twin, fs::perms::owner_all);
        const auto run = ProgramRun(placed, program.arguments)
                             .Environment({"MARK=inherited"})
                             .InFolder(prefix.Path())
                             .Run();
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        std::string expected = twin.string() + " in " + prefix.Path().string() + " with inherited:";
        for (const std::string &argument : program.arguments)
            expected += " " + argument;
        EXPECT_EQ(run.standardOutput, expected + "\n");
    }
}

// Without /proc (a chroot, some containers) a program cannot tell where it lies: it says so
// and opens no window, though the build's twin and module lie where the build put them.
TEST(WindowCompanions, WithoutProcAProgramSaysItCannotTellWhereItLies) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "hiding /proc takes a mount namespace of its own: root only";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime reads its options and the leak check's threads from "
                    "/proc, and ends a program without it with a status of its own";
#endif
    // /proc hidden by an empty file system, in a mount namespace of the run's own.
    const std::vector<std::string> withoutProc = {
        "--mount",
        "--propagation",
        "private",
        "--fork",
        "/bin/sh",
        "-c",
        "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
    std::vector<std::string> probe = withoutProc;
    probe.insert(probe.end(), {"/bin/sh", "-c", "! test -e /proc/self"});
    const auto probed = ProgramRun("/usr/bin/unshare", probe).Run();
    if (probed.exitStatus != 0)
        GTEST_SKIP() << "cannot hide /proc in a mount namespace here: " << probed.standardError;
    const TempFolder folder("companions");
    HoldTheDemoLibrary(folder);
    for (const Program &program : kPrograms) {
        for (const char *binary : {program.binary, program.windowed}) {
            SCOPED_TRACE(binary);
            std::vector<std::string> arguments = withoutProc;
            arguments.push_back(binary);
            arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
            const auto run =
                ProgramRun("/usr/bin/unshare", arguments).InFolder(folder.Path()).Run();
            EXPECT_EQ(run.exitStatus, 2) << run.standardError;
            EXPECT_NE(
                run.standardError.find("cannot tell where this program lies (/proc/self/exe: "),
                std::string::npos)
                << run.standardError;
            ExpectNoBuildFolder(run);
        }
    }
}

} // namespace
} // namespace launch
