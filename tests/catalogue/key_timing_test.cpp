// The catalogue with keys in real time: timed key scripts press keys during pauses, while
// pages are drawn and before the program asks, where only a live keyboard could before;
// and the file and hand-over rules that a real run shows.
#include "catalogue_run.h"
#include "tests/support/screen_texts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

namespace catalogue_test {
namespace {

using test_support::kIntroduction;
using test_support::kMissingNotice;
using test_support::kOrderForm;
using test_support::kPicturesOnly;

struct Event {
    uint32_t ticks = 0;
    std::string text;
};

// events.txt as ticks and text, one entry a line.
std::vector<Event> EventsOf(const RunResult &run) {
    std::vector<Event> events;
    std::istringstream lines(run.Events());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Event event;
        double seconds = 0;
        fields >> event.ticks >> seconds;
        std::getline(fields >> std::ws, event.text);
        events.push_back(event);
    }
    return events;
}

// The event that follows the first one reading `first`, or an empty one.
Event After(const std::vector<Event> &events, const std::string &first) {
    for (size_t i = 0; i + 1 < events.size(); ++i)
        if (events[i].text == first)
            return events[i + 1];
    return {};
}

bool Has(const std::vector<Event> &events, const std::string &text) {
    for (const auto &event : events)
        if (event.text == text)
            return true;
    return false;
}

class KeyTiming : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.CopyDemoLibrary();
        folder_.CopyDemoText();
    }
    RunFolder folder_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// ---- pauses ------------------------------------------------------------------------------

TEST_F(KeyTiming, KeyTypedDuringStartUpDoesNotShortenTheCover) {
    // The key arrives at tick 0, before the cover's pause begins.
    const RunResult run = RunOrlave(folder_, "@0t x x Esc x");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const auto events = EventsOf(run);
    EXPECT_EQ(After(events, "key @0t x arrives").text, "pause 55 ticks") << run.Events();
    const Event end = After(events, "pause 55 ticks");
    EXPECT_EQ(end.text, "pause over") << run.Events();
    EXPECT_EQ(end.ticks, 55u);
    EXPECT_TRUE(run.Shows(1, kIntroduction)) << "the early key was dropped after the cover";
}

struct PauseKey {
    const char *name;
    const char *key;
};

class KeyEndingThePause : public KeyTiming, public ::testing::WithParamInterface<PauseKey> {};

// Every key going down during the cover's pause ends it, those that give no code included;
// the key is then dropped and does not skip the introduction.
TEST_P(KeyEndingThePause, EndsTheCoverAtItsMomentAndIsDropped) {
    const RunResult run = RunOrlave(folder_, std::string("@+1s ") + GetParam().key + " x Esc x");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const auto events = EventsOf(run);
    const Event end = After(events, "key @+1s " + std::string(GetParam().key) + " arrives");
    EXPECT_EQ(end.text, "pause ended by a key") << run.Events();
    EXPECT_EQ(end.ticks, 18u);
    EXPECT_TRUE(run.Shows(1, kIntroduction));
    EXPECT_TRUE(run.Shows(2, " Page:")) << "the next key turned to page 1";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyEndingThePause,
                         ::testing::Values(PauseKey{"letter", "q"}, PauseKey{"pgdn", "PgDn"},
                                           PauseKey{"shift", "Shift"}, PauseKey{"alt", "Alt"},
                                           PauseKey{"caps_lock", "CapsLock"},
                                           PauseKey{"scroll_lock", "ScrollLock"},
                                           PauseKey{"print_screen", "PrtSc"},
                                           PauseKey{"held", "hold:Ctrl"}),
                         [](const auto &instance) { return std::string(instance.param.name); });

// ---- keys typed ahead ---------------------------------------------------------------------

TEST_F(KeyTiming, OrderFormDropsEveryKeyTypedWhileItWasDrawn) {
    // Ten keys arrive together with Esc, while the order form is being drawn: its ten polls
    // drop all ten, and Enter is the key that clears it.
    std::string keys = "x Esc";
    for (const char *key : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        keys += std::string(" @+0t ") + key;
    const RunResult run = RunOrlave(folder_, keys + " Enter");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const auto events = EventsOf(run);
    EXPECT_TRUE(Has(events, "key Enter read")) << run.Events();
    EXPECT_TRUE(run.Shows(run.ShotCount() - 1, kOrderForm));
}

TEST_F(KeyTiming, KeysHeldDuringAPageTurnDoNotQueuePageTurns) {
    // PgDn held with its repeats while page 2 is drawn: only the first turns the page, and
    // PgUp afterwards goes back to page 1 once.
    const RunResult run = RunOrlave(folder_, "x hold:PgDn @+0t PgDn @+0t PgDn @+1t release:PgDn "
                                             "PgUp Esc x");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    ASSERT_GE(run.ShotCount(), 4);
    EXPECT_TRUE(run.Shows(3, " Page:  2")) << "page 2 after the held PgDn";
    EXPECT_TRUE(run.Shows(4, " Page:  1")) << "one PgUp back";
}

// ---- what the shots say -------------------------------------------------------------------

TEST_F(KeyTiming, TextShotHoldsOnlyTextThatIsStillOnTheScreen) {
    // The introduction's lines stand on rows 15 to 29; page 1 is drawn over them and only
    // the page counter is written on it.
    const RunResult run = RunOrlave(folder_, "x Esc x");
    ASSERT_GE(run.ShotCount(), 2);
    const auto introduction = run.Text(1);
    const auto page = run.Text(2);
    ASSERT_EQ(page.size(), 30u);
    EXPECT_NE(introduction[17], "") << "the introduction has text on row 18";
    EXPECT_EQ(Cells(page[14], 32, 9), " Page:  1");
    for (int row = 1; row <= 30; ++row) {
        if (row != 15) {
            EXPECT_EQ(page[row - 1], "") << "row " << row << " of page 1";
        }
    }
}

// ---- files --------------------------------------------------------------------------------

TEST_F(KeyTiming, EmptyReadOnlyLibraryIsNotDeletedAndTheRunLeavesThroughTheOrderForm) {
    fs::remove(folder_.Path() / "ORLAVE.QPL");
    folder_.WriteFile("ORLAVE.QPL", "");
    fs::permissions(folder_.Path() / "ORLAVE.QPL", fs::perms::owner_read | fs::perms::group_read);
    const RunResult run = RunOrlave(folder_, "@+1s x x");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(run.Shows(1, kMissingNotice));
    EXPECT_FALSE(run.Shows(1, kPicturesOnly)) << "the delete failed: the open-failed notice";
    EXPECT_TRUE(run.Shows(2, kOrderForm)) << "straight to the order form";
    EXPECT_TRUE(fs::exists(folder_.Path() / "ORLAVE.QPL")) << "a read-only file stays";
}

TEST_F(KeyTiming, EmptyReadOnlyTextFileStaysAndThePicturesCanStillBeSeen) {
    fs::remove(folder_.Path() / "ORLAVE.CAT");
    folder_.WriteFile("ORLAVE.CAT", "");
    fs::permissions(folder_.Path() / "ORLAVE.CAT", fs::perms::owner_read | fs::perms::group_read);
    // Past the notice; a key ends the cover's pause; the cover waits; a key gives page 1.
    const RunResult run = RunOrlave(folder_, "x @+1s x x PgDn Esc x");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(run.Shows(1, kPicturesOnly)) << "the state after the failed delete";
    EXPECT_TRUE(run.Shows(4, " Page:  2"));
    EXPECT_TRUE(fs::exists(folder_.Path() / "ORLAVE.CAT"));
}

// ---- the hand-over ------------------------------------------------------------------------

TEST_F(KeyTiming, MenuProgramGetsOnlyTheStandardFilesAndTheTailAsGiven) {
    std::string setup;
    for (const char *text : {"CALLEDFROM=ZELMENU", "MENUMODE=NORMAL", "COMMANDLINE=NONE"}) {
        std::string record = text;
        record.resize(36, ' ');
        setup += record;
    }
    folder_.WriteFile("ZELSETUP.INI", setup);
    // Writes down each of its open files: the number and what it is.
    folder_.WriteFile("TRELAN2.EXE", "#!/bin/sh\n"
                                     "for word in \"$@\"; do echo \"[$word]\"; done > args.txt\n"
                                     "for fd in /proc/$$/fd/*; do\n"
                                     "  echo \"${fd##*/} $(readlink \"$fd\")\"\n"
                                     "done > fds.txt\n"
                                     "exit 0\n");
    ::chmod((folder_.Path() / "TRELAN2.EXE").c_str(), 0755);
    const RunResult run = RunOrlave(folder_, "x @+0.5s Esc x", {}, {"/a", "Two Words"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const auto files = folder_.Files();
    ASSERT_EQ(files.count("fds.txt"), 1u) << "the menu program ran";
    // Beyond standard input, output and error, its script and its own output are its
    // files; nothing else of the catalogue's folder (the data files, the shots,
    // events.txt) may be open in it.
    std::istringstream lines(files.at("fds.txt"));
    for (std::string line; std::getline(lines, line);) {
        const std::string fd = line.substr(0, line.find(' '));
        const std::string target = line.substr(fd.size() + 1);
        if (fd != "0" && fd != "1" && fd != "2" && target.starts_with(folder_.Path().string())) {
            EXPECT_TRUE(target.ends_with("/TRELAN2.EXE") || target.ends_with("/fds.txt"))
                << "descriptor " << fd << ", " << target << ", reached the menu program";
        }
    }
    EXPECT_EQ(files.at("args.txt"), "[/a]\n[Two Words]\n");
}

} // namespace
} // namespace catalogue_test
