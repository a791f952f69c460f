// The orlave program itself, run in a folder of its own as a user would run it.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using test_support::ReadWholeFile;
using test_support::TempFolder;
namespace fs = std::filesystem;

// Runs orlave in `folder` with these arguments and this environment; gives back its exit
// status.
int RunOrlave(const fs::path &folder, std::vector<std::string> arguments,
              std::vector<std::string> environment) {
    // The arguments and the environment are moved in because they were taken by value. Just the
    // exit status is kept, so callers judge the rest of a run by the files it leaves behind.
    return test_support::ProgramRun(ORLAVE_PROGRAM, std::move(arguments))
        .Environment(std::move(environment))
        .InFolder(folder)
        .Run()
        .exitStatus;
}

// The exit status is ignored here. The test judges the run by its first text shot and by what is
// left in the folder.
TEST(OrlaveProgram, InAnEmptyFolderShowsTheNoticeAndLeavesOnlyAnEmptySetupFile) {
    TempFolder folder;
    RunOrlave(folder.Path(), {"--headless", "--shots", "shots", "--keys", "x"}, {});
    const std::string firstShot = ReadWholeFile(folder.Path() / "shots" / "0001.txt");
    // A backward search limited to position 0 can match only at the very start, so the result 0
    // means that the shot begins with the notice.
    EXPECT_EQ(firstShot.rfind("A FILE IS MISSING FROM THE CURRENT DIRECTORY OR HAS BEEN "
                              "CORRUPTED:-",
                              0),
              0u)
        << firstShot;
    EXPECT_NE(firstShot.find("of Orlave Microscopes & Equipment."), std::string::npos);
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(folder.Path()))
        left.push_back(entry.path().filename().string());
    // A directory iterator gives names in no fixed order. Sorted by bytes, capitals come before
    // small letters, hence ZELSETUP.INI before shots.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ZELSETUP.INI", "shots"}));
    EXPECT_EQ(fs::file_size(folder.Path() / "ZELSETUP.INI"), 0u);
}

TEST(OrlaveProgram, CalledFromTheMenuHandsOverWithTailAndEnvironmentWithoutDircmd) {
    TempFolder folder;
    std::string setup;
    for (const char *text : {"CALLEDFROM=ZELMENU", "MENUMODE=NORMAL", "COMMANDLINE=NONE"}) {
        std::string record = text;
        // Three texts padded to 36 bytes make 108 bytes, a length at which the setup file is read.
        record.resize(36, ' ');
        setup += record;
    }
    std::ofstream(folder / "ZELSETUP.INI", std::ios::binary) << setup;
    // A library that cannot be opened: the data file test fails, and after the notice and
    // the order form the catalogue hands over to the menu program.
    fs::create_directory(folder / "ORLAVE.QPL");
    const std::string menu = folder / "TRELAN2.EXE";
    // The script puts each argument on a line of its own in brackets, so args.txt shows where one
    // ends. The form ${DIRCMD-absent} gives "absent" for an unset variable but not for an empty
    // one, so the test can tell removal from blanking.
    std::ofstream(menu) << "#!/bin/sh\n"
                           "for word in \"$@\"; do echo \"[$word]\"; done > args.txt\n"
                           "echo \"FOO=$FOO\" > env.txt\n"
                           "echo \"DIRCMD=${DIRCMD-absent}\" >> env.txt\n"
                           "exit 7\n";
    chmod(menu.c_str(), 0755);

    // The two scripted keys answer the notice and the order form. What remains after the options,
    // /a and x, is the tail handed over.
    const int status = RunOrlave(folder.Path(), {"--headless", "--keys", "x x", "/a", "x"},
                                 {"FOO=bar", "DIRCMD=/W"});
    EXPECT_EQ(status, 7) << "the menu program ended the run";
    EXPECT_EQ(ReadWholeFile(folder.Path() / "args.txt"), "[/a]\n[x]\n")
        << "the catalogue's own command tail, as it was given";
    EXPECT_EQ(ReadWholeFile(folder.Path() / "env.txt"), "FOO=bar\nDIRCMD=absent\n");
}

TEST(OrlaveProgram, MenuProgramThatIsADosExecutableEndsWithR6006) {
    TempFolder folder;
    // The same record three times gives the 108 bytes needed; record one is where the menu's name
    // is sought.
    std::string record = "CALLEDFROM=ZELMENU";
    record.resize(36, ' ');
    std::ofstream(folder / "ZELSETUP.INI", std::ios::binary) << record << record << record;
    fs::create_directory(folder / "ORLAVE.QPL");
    const std::string menu = folder / "trelan2.exe";
    // The length 4 is given because the bytes end in a NUL, where a plain C string would stop.
    std::ofstream(menu, std::ios::binary) << std::string("MZ\x90\0", 4);
    chmod(menu.c_str(), 0755);
    const auto outcome = test_support::ProgramRun(ORLAVE_PROGRAM, {"--headless", "--keys", "x x"})
                             .Environment({"PATH=/usr/bin:/bin"})
                             .InFolder(folder.Path())
                             .Run();
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.standardOutput, "run-time error R6006\n- bad format on exec\n");
}

} // namespace
