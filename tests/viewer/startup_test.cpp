/*
 * Runs the viewer's start-up steps on a headless machine and checks the state, screen and files
 * they leave. Tests on the StartupTest fixture work in a fresh current folder, so a ZELSETUP.INI
 * put there is the one start-up reads, and an absent one is left empty. PrepareStartup fills the
 * catalogue's state record with its defaults, including FilesOk, so a test that wants another data
 * file state sets it after that call and then shows the notice or handles the state. Leaving the
 * program arrives as a ProgramExit exception, which a test can catch.
 */
#include "tests/support/test_machine.h"
#include "viewer/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace viewer {
namespace {

using services::testing::GridRow;
using services::testing::InFolder;
using services::testing::Padded;
using services::testing::PixelAttribute;
using services::testing::TempFolder;
using services::testing::TestRuntime;
namespace fs = std::filesystem;

// The unnamed stream is closed at the end of the statement, so the bytes are in the file when this
// returns.
void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Three 36-byte records as a menu program writes them, line ends included.
std::string SetupRecords() {
    std::string bytes;
    for (const char *text : {"CALLEDFROM=ZELMENU", "MENUMODE=COLOUR", "COMMANDLINE=NONE"}) {
        std::string record = text;
        // 34 characters and the two bytes of the line end make 36; three records are 108 bytes,
        // the shortest length the cases below expect to be read.
        record.resize(34, ' ');
        record += "\r\n";
        bytes += record;
    }
    return bytes;
}

class StartupTest : public ::testing::Test {
protected:
    // Order matters: inFolder needs the path when it is made, and is destroyed first, so the test
    // steps out of the folder before it is removed.
    TempFolder folder;
    InFolder inFolder{folder.Path()};
};

// ---- the setup file -------------------------------------------------------------------------

struct SetupCase {
    const char *name;
    int lengthBytes; // -1: no setup file
    bool read;
};

class SetupFileLength : public StartupTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupFileLength, OnlyThreeWholeRecordsAreRead) {
    const SetupCase &c = GetParam();
    if (c.lengthBytes >= 0) {
        std::string bytes = SetupRecords();
        // Cuts or lengthens the 108 bytes: 107 loses the last line feed, 143 gains 35 z's that do
        // not complete a fourth record, and 144 completes one. The cases expect a reading just
        // where length / 36, rounded down, is 3.
        bytes.resize(static_cast<size_t>(c.lengthBytes), 'z');
        WriteFile("ZELSETUP.INI", bytes);
    }
    TestRuntime t;
    Catalogue catalogue(t.runtime);
    PrepareStartup(catalogue);
    const ViewerState &state = catalogue.state;
    EXPECT_EQ(state.setupUnusable, !c.read);
    if (c.read) {
        const std::string records = SetupRecords();
        // Record r starts at byte 36 * r, and its CR LF is part of the string kept; the defaults
        // below end in spaces instead.
        for (size_t r = 0; r < 3; ++r)
            EXPECT_EQ(state.setupStrings[r], records.substr(36 * r, 36)) << "record " << r + 1;
        EXPECT_TRUE(CalledFromMenu(state));
    } else {
        EXPECT_EQ(state.setupStrings[0], Padded("CALLEDFROM=SELF").substr(0, 36));
        EXPECT_EQ(state.setupStrings[1], Padded("MENUMODE=NORMAL").substr(0, 36));
        EXPECT_EQ(state.setupStrings[2], Padded("COMMANDLINE=NONE").substr(0, 36));
        EXPECT_FALSE(CalledFromMenu(state));
    }
    EXPECT_TRUE(fs::exists("ZELSETUP.INI"));
    // Both -1 (no file) and 0 end with a file of length 0.
    if (c.lengthBytes <= 0) {
        EXPECT_EQ(fs::file_size("ZELSETUP.INI"), 0u) << "a missing setup file is left empty";
    }
    EXPECT_FALSE(t.runtime.files.IsOpen(4));
}

INSTANTIATE_TEST_SUITE_P(
    Startup, SetupFileLength,
    ::testing::Values(SetupCase{"missing", -1, false}, SetupCase{"empty", 0, false},
                      SetupCase{"bytes_107", 107, false}, SetupCase{"bytes_108", 108, true},
                      SetupCase{"bytes_143", 143, true}, SetupCase{"bytes_144", 144, false}),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST_F(StartupTest, SecondRunFindsTheEmptySetupFileAndTakesTheDefaultsAgain) {
    // The first pass leaves an empty file and the second finds it, as the folder outlives both
    // machines.
    for (int run = 0; run < 2; ++run) {
        TestRuntime t;
        Catalogue catalogue(t.runtime);
        PrepareStartup(catalogue);
        EXPECT_TRUE(catalogue.state.setupUnusable) << "run " << run;
        EXPECT_EQ(catalogue.state.setupStrings[0].substr(0, 15), "CALLEDFROM=SELF");
    }
    EXPECT_EQ(fs::file_size("ZELSETUP.INI"), 0u);
}

TEST_F(StartupTest, SetupFileThatCannotBeOpenedGivesTheDefaultsWithoutAMessage) {
    // A folder of that name cannot be opened as a file, even by root, for whom a change of
    // permissions would not be enough.
    fs::create_directory("zelsetup.ini");
    TestRuntime t;
    Catalogue catalogue(t.runtime);
    PrepareStartup(catalogue);
    EXPECT_TRUE(catalogue.state.setupUnusable);
    EXPECT_EQ(catalogue.state.setupStrings[1].substr(0, 15), "MENUMODE=NORMAL");
    // Rows count from 1 and the screen has 30 of them, so all of it must be blank.
    for (int row = 1; row <= 30; ++row)
        ASSERT_EQ(GridRow(t.machine.Text(), row), Padded("")) << "row " << row;
}

TEST_F(StartupTest, ReadSetupFileHasNoTrap) {
    fs::create_directory("ZELSETUP.INI");
    TestRuntime t;
    Catalogue catalogue(t.runtime);
    int number = 0;
    try {
        // Called by itself, this lets the error out; the test above shows PrepareStartup going on
        // with the defaults after a failure to open.
        ReadSetupFile(catalogue);
    } catch (const services::RuntimeError &failure) {
        number = failure.Number();
    }
    EXPECT_EQ(number, services::error::PathFileAccessError);
}

struct MenuCase {
    const char *record;
    bool fromMenu;
};

class CalledFromMenuSearch : public ::testing::TestWithParam<MenuCase> {};

TEST_P(CalledFromMenuSearch, IsACaseSensitiveSearchAnywhereInRecordOne) {
    ViewerState state;
    state.setupStrings[0] = FixedSetupString(GetParam().record);
    EXPECT_EQ(CalledFromMenu(state), GetParam().fromMenu);
}

// The equals sign counts, as the record with a space in its place shows; what stands before it and
// after ZELMENU does not.
INSTANTIATE_TEST_SUITE_P(
    Startup, CalledFromMenuSearch,
    ::testing::Values(MenuCase{"CALLEDFROM=ZELMENU", true}, MenuCase{"      X=ZELMENUS", true},
                      MenuCase{"calledfrom=zelmenu", false}, MenuCase{"CALLEDFROM=ZelMenu", false},
                      MenuCase{"CALLEDFROM ZELMENU", false}, MenuCase{"CALLEDFROM=SELF", false}));

// ---- the other start-up steps ---------------------------------------------------------------

struct OptionCase {
    const char *tail;
    bool optionA;
};

class OptionA : public StartupTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionA, IsFoundAnywhereInEitherCase) {
    TestRuntime t({}, {GetParam().tail});
    Catalogue catalogue(t.runtime);
    PrepareStartup(catalogue);
    EXPECT_EQ(catalogue.state.optionAGiven, GetParam().optionA) << GetParam().tail;
}

// X/ABC holds /A in its middle; A/ has the two characters in the wrong order.
INSTANTIATE_TEST_SUITE_P(Startup, OptionA,
                         ::testing::Values(OptionCase{"/A", true}, OptionCase{"/a", true},
                                           OptionCase{"X/ABC", true}, OptionCase{"/B /C", false},
                                           OptionCase{"A/", false}, OptionCase{"", false}));

TEST_F(StartupTest, PreparesEnvironmentScreenAndStateRecord) {
    TestRuntime t({}, {}, {"PATH=/bin", "DIRCMD=/W /P", "HOME=/"});
    Catalogue catalogue(t.runtime);
    catalogue.state.currentPage = 9; // left from nothing: start-up sets every field
    PrepareStartup(catalogue);
    // DIRCMD goes and the others keep their order.
    EXPECT_EQ(t.runtime.environment.Strings(), (std::vector<std::string>{"PATH=/bin", "HOME=/"}));
    EXPECT_EQ(t.runtime.screen.Mode(), 12);
    EXPECT_EQ(t.machine.Adapter().Mode(), pc::ScreenMode::Vga640x480);
    EXPECT_EQ(t.runtime.screen.TextColour(), 15);
    const ViewerState &state = catalogue.state;
    EXPECT_EQ(state.dataPrefix, "");
    EXPECT_EQ(state.currentPage, 0);
    EXPECT_EQ(state.lastCataloguePage, 2);
    EXPECT_EQ(state.currentItem, 0);
    // 304 is (18 items + 1) * 16 lines.
    EXPECT_EQ(state.minimumLines, 304);
    EXPECT_EQ(state.dataFileState, DataFileState::FilesOk);
    EXPECT_EQ(state.libraryName, "orlave.qpl");
    EXPECT_EQ(state.textName, "ORLAVE.CAT");
    EXPECT_EQ(catalogue.pictures.State().modeSet, true) << "the library was told mode 12";
}

TEST_F(StartupTest, EnvironmentWithoutRoomDoesNotStopStartUp) {
    pc::Machine machine(services::testing::HeadlessOptions(),
                        backends::headless::MakeHeadlessBackend);
    // The 0 leaves the environment no room. TestRuntime has no way to pass it, so machine and
    // runtime are built by hand.
    services::Runtime runtime(machine, services::Environment({"DIRCMD=/W"}, 0), {});
    Catalogue catalogue(runtime);
    PrepareStartup(catalogue);
    EXPECT_TRUE(runtime.environment.Strings().empty());
}

// ---- the missing-file notice ----------------------------------------------------------------

TEST_F(StartupTest, NoticeForPicturesOnlyHasItsThreeExtraLines) {
    TestRuntime t;
    Catalogue catalogue(t.runtime);
    PrepareStartup(catalogue);
    catalogue.state.dataFileState = DataFileState::PicturesOnly;
    ShowMissingFileNotice(catalogue);
    const auto &grid = t.machine.Text();
    const char *expected[] = {
        "A FILE IS MISSING FROM THE CURRENT DIRECTORY OR HAS BEEN CORRUPTED:-",
        "",
        "PLEASE COPY THE 2 FILES:   ORLAVE.QPL & ORLAVE.CAT",
        "FROM THE DISTRIBUTION DISC INTO THE CURRENT DIRECTORY - ",
        "You will not be able to see written details of the catalogue until",
        "this is done. You can continue for now but you can only see pictures",
        "of Orlave Microscopes & Equipment.",
        "",
        "Press any key...",
        ""};
    for (int row = 1; row <= 10; ++row)
        EXPECT_EQ(GridRow(grid, row), Padded(expected[row - 1])) << "row " << row;
    EXPECT_EQ(t.runtime.screen.CursorRow(), 10);
    EXPECT_EQ(t.runtime.screen.TextColour(), 12) << "colour 12 stays in force";
    // The "A" at row 1, column 1 is drawn in light red.
    bool seenLightRed = false;
    // A character cell is 8 by 16 pixels in 640x480 with 80 columns and 30 rows, so these loops
    // cover row 1, column 1.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            seenLightRed |= PixelAttribute(t.machine.Adapter(), x, y) == 12;
    EXPECT_TRUE(seenLightRed);
    EXPECT_EQ(t.machine.Adapter().ColourOfPixelValue(12), (pc::Rgb6{63, 21, 21}));
}

TEST_F(StartupTest, NoticeForOpenFailedEndsWithThePrompt) {
    TestRuntime t;
    Catalogue catalogue(t.runtime);
    PrepareStartup(catalogue);
    catalogue.state.dataFileState = DataFileState::OpenFailed;
    ShowMissingFileNotice(catalogue);
    const auto &grid = t.machine.Text();
    EXPECT_EQ(GridRow(grid, 4), Padded("FROM THE DISTRIBUTION DISC INTO THE CURRENT DIRECTORY - "));
    EXPECT_EQ(GridRow(grid, 5), Padded(""));
    // Without the three extra lines the prompt moves up from row 9 to row 6.
    EXPECT_EQ(GridRow(grid, 6), Padded("Press any key..."));
}

TEST_F(StartupTest, PicturesOnlyWaitsForAKeyAndGoesOn) {
    TestRuntime t("x");
    Catalogue catalogue(t.runtime);
    PrepareStartup(catalogue);
    catalogue.state.dataFileState = DataFileState::PicturesOnly;
    // Pushed beforehand, because the call waits for a key and nobody types on this machine.
    t.machine.Keyboard().Push({'k', 0});
    HandleDataFileState(catalogue);
    EXPECT_TRUE(t.machine.Keyboard().Empty()) << "the key was taken";
    EXPECT_EQ(GridRow(t.machine.Text(), 9), Padded("Press any key..."));
}

TEST_F(StartupTest, FilesOkShowsNoNotice) {
    TestRuntime t;
    Catalogue catalogue(t.runtime);
    PrepareStartup(catalogue);
    HandleDataFileState(catalogue);
    EXPECT_EQ(GridRow(t.machine.Text(), 1), Padded(""));
}

TEST_F(StartupTest, OpenFailedLeavesAfterTheNoticeAndAKey) {
    TestRuntime t("x x");
    Catalogue catalogue(t.runtime);
    PrepareStartup(catalogue);
    catalogue.state.dataFileState = DataFileState::OpenFailed;
    // -1 stands for no exit at all, so it cannot pass for the expected 0.
    int status = -1;
    try {
        HandleDataFileState(catalogue);
    } catch (const pc::ProgramExit &exit) {
        status = exit.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t.machine.Adapter().Mode(), pc::ScreenMode::Text);
}

} // namespace
} // namespace viewer
