// What a program does about a window. A program linked whole opens none: it hands the run
// to its windowed twin, which it finds from its own location alone (launch/program_place.h),
// in lib/orlave (the install's library folder, which a packager may name otherwise) below
// the folder above its own. The twin, and a program not linked whole, open their windows
// themselves with SDL2 linked in, and need no companion for it. The real programs are copied
// into a layout of their own in a temporary folder, away from the build folder, whose files
// they must never find.
//
// This test program links window_handover, as a program linked whole does.
#include "launch/open_backend.h"
#include "launch/open_window.h"
#include "launch/program_place.h"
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

TEST(WindowHandover, AMissingTwinIsSaidWithThePlaceLookedIn) {
    char name[] = "orlave-no-such-twin";
    char *argv[] = {name, nullptr};
    const host::Result<void> handedOver = HandOverWindowRun(name, argv);
    ASSERT_FALSE(handedOver);
    const host::Result<fs::path> folder = CompanionFolder();
    ASSERT_TRUE(folder) << folder.Error();
    EXPECT_EQ(handedOver.Error(),
              "cannot open a window: orlave-no-such-twin, which opens it, is not installed "
              "(looked for " +
                  (*folder / name).string() + ")");
}

TEST(WindowHandover, TheBackendIsHeadlessOrNone) {
    pc::MachineOptions options;
    options.headless = true;
    EXPECT_NE(OpenBackend(options), nullptr);
    options.headless = false;
    EXPECT_THROW(OpenBackend(options), pc::DisplayUnavailable);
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

// A video driver SDL does not have: a program that reaches SDL fails there, saying so.
const std::vector<std::string> kNoSuchVideoDriver = {"SDL_VIDEODRIVER=no-such-driver"};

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

// The run got as far as SDL's start, in the program itself: it needed no companion.
void ExpectSdlReached(const Program &program, const test_support::ProgramOutcome &run) {
    EXPECT_EQ(run.exitStatus, 2) << run.standardError;
    EXPECT_NE(run.standardError.find(std::string(program.name) + ": cannot open a display: "),
              std::string::npos)
        << run.standardError;
    EXPECT_EQ(run.standardError.find("looked for"), std::string::npos) << run.standardError;
    ExpectNoBuildFolder(run);
}

// A program linked whole installed without a working twin (a split package, a partial
// uninstall, a twin that lost its mode, the program itself copied in the twin's place) says
// what is wrong with it and where it looked, and starts nothing: not the build's twin,
// though it is there, nor itself again and again.
TEST(WindowCompanions, AProgramLinkedWholeWithoutItsTwinSaysWhereItLooked) {
    if (!kLinkedWhole)
        GTEST_SKIP() << "the programs are not linked whole: each opens its windows itself";
    enum class Twin { Missing, NotRunnable, TheProgramItself };
    for (const Program &program : kPrograms) {
        for (const Twin kind : {Twin::Missing, Twin::NotRunnable, Twin::TheProgramItself}) {
            const TempFolder prefix("companions");
            HoldTheDemoLibrary(prefix);
            const fs::path placed = prefix.Path() / "bin" / program.name;
            Place(program.binary, placed);
            const fs::path twin =
                prefix.Path() / ORLAVE_COMPANION_DIR / (std::string(program.name) + "-windowed");
            std::string said;
            switch (kind) {
            case Twin::Missing:
                said = "cannot open a window: " + std::string(program.name) +
                       "-windowed, which opens it, is not installed (looked for " + twin.string() +
                       ")";
                break;
            case Twin::NotRunnable:
                fs::create_directories(twin.parent_path());
                test_support::WriteWholeFile(twin, "#!/bin/sh\necho started\n");
                fs::permissions(twin, fs::perms::owner_read | fs::perms::owner_write);
                said = "cannot start " + twin.string() + " for the window: Permission denied";
                break;
            case Twin::TheProgramItself:
                Place(program.binary, twin);
                said = "cannot open a window: " + twin.string() + " opens none itself";
                break;
            }
            SCOPED_TRACE(std::string(program.name) + ": " + said);
            const auto run = ProgramRun(placed, program.arguments).InFolder(prefix.Path()).Run();
            EXPECT_EQ(run.exitStatus, 2) << run.standardError;
            EXPECT_EQ(run.standardOutput, "");
            EXPECT_NE(run.standardError.find(said), std::string::npos) << run.standardError;
            ExpectNoBuildFolder(run);
        }
    }
}

// The program that opens the window, alone in a prefix of its own (the twin in the
// companion folder, a program not linked whole in bin), opens it itself: it reaches SDL.
TEST(WindowCompanions, TheWindowedProgramNeedsNoCompanion) {
    for (const Program &program : kPrograms) {
        SCOPED_TRACE(program.windowed);
        const TempFolder prefix("companions");
        HoldTheDemoLibrary(prefix);
        const fs::path folder = kLinkedWhole ? fs::path(ORLAVE_COMPANION_DIR) : fs::path("bin");
        const fs::path placed = prefix.Path() / folder / fs::path(program.windowed).filename();
        Place(program.windowed, placed);
        ExpectSdlReached(program, ProgramRun(placed, program.arguments)
                                      .Environment(kNoSuchVideoDriver)
                                      .InFolder(prefix.Path())
                                      .Run());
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

// Without /proc (a chroot, some containers) a program linked whole cannot tell where it lies:
// it says so and opens no window, though the build's twin lies where the build put it. The
// program that opens the window needs no /proc for it.
TEST(WindowCompanions, WithoutProcOnlyTheWindowedProgramOpensAWindow) {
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
    const auto runWithoutProc = [&](const Program &program, const char *binary) {
        std::vector<std::string> arguments = withoutProc;
        arguments.push_back(binary);
        arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
        return ProgramRun("/usr/bin/unshare", arguments)
            .Environment(kNoSuchVideoDriver)
            .InFolder(folder.Path())
            .Run();
    };
    for (const Program &program : kPrograms) {
        SCOPED_TRACE(program.name);
        if (kLinkedWhole) {
            const auto run = runWithoutProc(program, program.binary);
            EXPECT_EQ(run.exitStatus, 2) << run.standardError;
            EXPECT_NE(run.standardError.find(std::string(program.name) +
                                             ": cannot open a window: cannot tell where this "
                                             "program lies (/proc/self/exe: "),
                      std::string::npos)
                << run.standardError;
            ExpectNoBuildFolder(run);
        }
        ExpectSdlReached(program, runWithoutProc(program, program.windowed));
    }
}

// What a program's file says it links: readelf's dynamic section and symbol table.
std::string Readelf(const char *option, const fs::path &program) {
    const auto run = ProgramRun("/usr/bin/readelf", {option, "-W", program.string()}).Run();
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    return run.standardOutput;
}

bool Needs(const fs::path &program, const std::string &library) {
    return Readelf("-d", program).find("(NEEDED)             Shared library: [" + library + "]") !=
           std::string::npos;
}

// Only the programs that open windows hold SDL2: a program linked whole links no shared
// library at all and no window code, and its twin needs SDL2's shared library while taking
// the image libraries whole as the program does.
TEST(WindowLinking, OnlyTheProgramThatOpensTheWindowLinksSdl2) {
    constexpr const char *kSdl2 = "libSDL2-2.0.so.0";
    for (const Program &program : kPrograms) {
        SCOPED_TRACE(program.name);
        EXPECT_TRUE(Needs(program.windowed, kSdl2)) << Readelf("-d", program.windowed);
        if (!kLinkedWhole)
            continue;
        EXPECT_EQ(Readelf("-d", program.binary).find("(NEEDED)"), std::string::npos)
            << Readelf("-d", program.binary);
        const std::string symbols = Readelf("-s", program.binary);
        ASSERT_NE(symbols.find("main"), std::string::npos) << "the program has no symbol table";
        EXPECT_EQ(symbols.find("SDL_"), std::string::npos);
        EXPECT_EQ(symbols.find("MakeSdlBackend"), std::string::npos);
        EXPECT_FALSE(Needs(program.windowed, "libpng16.so.16")) << Readelf("-d", program.windowed);
    }
}

} // namespace
} // namespace launch
