/*
 * Drives a Machine from a script of keys and checks what the headless backend makes of it: which
 * keys reach the program, how far the virtual clock moves, and which pictures and log are left in
 * a folder. The tests act as the program would, polling with TakeKey or pausing with WaitTicks,
 * Delay and Bell. A plain key is held back until the program waits for one; a key after an @
 * moment arrives when the clock gets there. Both kinds keep the script's order, so each expected
 * tick follows from the calls before it.
 */
#include "display/font.h"
#include "display/frame.h"
#include "display/headless/headless_backend.h"
#include "display/host/png_file.h"
#include "display/machine.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace display {
namespace {

namespace fs = std::filesystem;

using ScratchDir = test_support::TempFolder;
using test_support::ReadWholeFile;

MachineOptions Headless(std::string keys, std::string shots = "") {
    MachineOptions o;
    o.headless = true;
    o.keys = std::move(keys);
    o.shotsDir = std::move(shots);
    return o;
}

// A character written as the text services write it: into the text grid and onto the
// screen (white on attribute 0 in the 640 x 480 mode, light grey on black at B800h in text
// mode).
void PutCell(Machine &m, int row, int column, uint8_t code) {
    VideoAdapter &adapter = m.Adapter();
    if (adapter.Mode() == ScreenMode::Text) {
        constexpr uint8_t kLightGrey = 0x07;
        // Rows and columns count from 1 and a cell takes two bytes, code then attribute: row 25,
        // column 1 lies 24 * 80 * 2 = 3840 bytes into the page.
        uint8_t *cell = adapter.MonoWindow().data() + VideoAdapter::kColourTextOffset +
                        ((row - 1) * 80 + column - 1) * 2;
        cell[0] = code;
        cell[1] = kLightGrey;
        m.Text().Put(row, column, code, kLightGrey);
        return;
    }
    constexpr uint8_t kWhite = 15;
    // Colour 15 has all four plane bits set, so each plane gets the same glyph. A plane holds 80
    // bytes a line: the last line of row 30, column 80 is byte 479 * 80 + 79 = 38399, the end of
    // the picture.
    const auto glyph = Glyph(code);
    for (int k = 0; k < 4; ++k)
        for (int line = 0; line < 16; ++line)
            adapter.Plane(k)[((row - 1) * 16 + line) * 80 + column - 1] = glyph[line];
    m.Text().Put(row, column, code, kWhite);
}

// The program's key reader: polls until a key comes.
Key WaitForKey(Machine &m) {
    // Once the script has run out, the way out of this loop is the ProgramExit thrown from
    // TakeKey.
    for (;;) {
        const auto key = m.TakeKey();
        if (key)
            return *key;
    }
}

// The program's habit of dropping keys typed ahead: a few polls, results dropped.
void DiscardKeys(Machine &m, int polls) {
    for (int i = 0; i < polls; ++i)
        m.TakeKey();
}

TEST(HeadlessScript, DeliversOneKeyAtATimeOnlyWhileTheProgramWaits) {
    Machine m(Headless("PgDn x Esc"), MakeHeadlessBackend);
    DiscardKeys(m, 20);
    // A key delivered and dropped would leave the buffer empty too; that PgDn is still unspent
    // shows in the first WaitForKey below.
    EXPECT_TRUE(m.Keyboard().Empty()) << "dropping keys is no wait for one";
    m.WaitTicks(55);
    EXPECT_TRUE(m.Keyboard().Empty()) << "no key during a pause";

    // A key without a character has 0 first and its scan code second, 81 for PgDn.
    EXPECT_EQ(WaitForKey(m), (Key{0, 81}));
    EXPECT_TRUE(m.Keyboard().Empty()) << "only one key is typed at a time";
    EXPECT_EQ(WaitForKey(m), (Key{'x', 0}));
    EXPECT_EQ(WaitForKey(m), (Key{27, 0}));
    try {
        WaitForKey(m);
        FAIL() << "the script ran out";
    } catch (const ProgramExit &exit) {
        EXPECT_EQ(exit.status, 3);
    }
}

TEST(HeadlessClock, PausesAndBellsAdvanceVirtualTimeOnly) {
    Machine m(Headless(""), MakeHeadlessBackend);
    EXPECT_EQ(m.Ticks(), 0u);
    // False means that the pause ran its full length; a key going down would cut it short and give
    // true.
    EXPECT_FALSE(m.WaitTicks(36));
    EXPECT_EQ(m.Ticks(), 36u);
    EXPECT_FALSE(m.WaitTicks(55));
    EXPECT_EQ(m.Ticks(), 91u);
    m.Bell();
    EXPECT_GT(m.Ticks(), 91u);
    EXPECT_LT(m.Ticks(), 91u + 10u);
}

TEST(HeadlessClock, AWaitForAKeyOnlyTakesTheNextScriptKeyAndLeavesIt) {
    Machine m(Headless("Space"), MakeHeadlessBackend);
    m.Keyboard().Push(Key{'a', 0}); // typed ahead: does not end the wait
    // A length of 0 sets no limit: the wait lasts until a key comes, and so, unlike a timed pause,
    // it draws the next plain key from the script.
    EXPECT_TRUE(m.WaitTicks(0));
    EXPECT_EQ(m.Keyboard().Pop(), (Key{'a', 0}));
    EXPECT_EQ(m.Keyboard().Pop(), (Key{' ', 0}));
}

TEST(HeadlessShots, RecordTheScreenBeforeEachKeyAndAtTheEnd) {
    ScratchDir dir;
    {
        // The block destroys the machine before its files are read, as the log is expected to
        // close with "end".
        Machine m(Headless("Enter", dir.Path().string()), MakeHeadlessBackend);
        m.Adapter().SetMode(ScreenMode::Vga640x480);
        m.Text().Clear(30);
        PutCell(m, 1, 1, 'P');
        PutCell(m, 1, 2, 0x82); // é
        PutCell(m, 30, 80, 0xC4);
        m.LogEvent("mode 12");
        WaitForKey(m);
        m.Adapter().SetMode(ScreenMode::Text);
        m.Text().Clear(25);
        PutCell(m, 25, 1, 'E');
        m.Bell();
        // The script is spent, so this wait takes the second shot and then ends the program.
        EXPECT_THROW(WaitForKey(m), ProgramExit);
    }
    const fs::path d = dir.Path();
    ASSERT_TRUE(fs::exists(d / "0001.png"));
    ASSERT_TRUE(fs::exists(d / "0002.png"));
    EXPECT_FALSE(fs::exists(d / "0003.png")) << "the last shot is not taken twice";

    const std::string first = ReadWholeFile(d / "0001.txt");
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 30);
    // Blanks at the end of a row are cut, those before a character are kept, and code 0x82 comes
    // out as UTF-8.
    EXPECT_TRUE(first.starts_with("Pé\n\n"));
    EXPECT_TRUE(first.ends_with(std::string(79, ' ') + "─\n"));
    const std::string second = ReadWholeFile(d / "0002.txt");
    EXPECT_EQ(second, std::string(24, '\n') + "E\n");

    const std::string png = ReadWholeFile(d / "0001.png");
    const auto image =
        DecodePng(std::span(reinterpret_cast<const uint8_t *>(png.data()), png.size()));
    ASSERT_TRUE(image) << image.Error();
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
    EXPECT_TRUE(image->indexed);
    EXPECT_EQ(image->pixels[0], 0);

    const std::string events = ReadWholeFile(d / "events.txt");
    const std::vector<std::string> inOrder = {"start", "mode 12",   "shot 0001", "key Enter",
                                              "bell",  "shot 0002", "run out",   "end"};
    // Each search starts where the last word was found, which proves the order and lets other
    // lines lie between.
    size_t at = 0;
    for (const auto &word : inOrder) {
        const size_t found = events.find(word, at);
        ASSERT_NE(found, std::string::npos) << word << " in\n" << events;
        at = found;
    }
}

// ---- timed keys -----------------------------------------------------------------------------

TEST(HeadlessTimedKeys, ArriveAtTheirMomentWhateverTheProgramDoes) {
    // A moment with + counts from the key before it: a at tick 5, b at 5 + 10 = 15, c at 15 + 0.
    Machine m(Headless("@5t a @+10t b @+0t c"), MakeHeadlessBackend);
    EXPECT_TRUE(m.WaitTicks(55)) << "a goes down during the pause";
    EXPECT_EQ(m.Ticks(), 5u);
    EXPECT_EQ(m.Keyboard().Pop(), (Key{'a', 0})) << "and waits in the buffer";
    m.Bell();
    EXPECT_EQ(m.Ticks(), 9u);
    EXPECT_TRUE(m.Keyboard().Empty());
    EXPECT_TRUE(m.WaitTicks(55));
    EXPECT_EQ(m.Ticks(), 15u) << "ten ticks after a arrived";
    EXPECT_EQ(m.TakeKey(), (Key{'b', 0}));
    EXPECT_EQ(m.TakeKey(), (Key{'c', 0})) << "c came with b";
}

TEST(HeadlessTimedKeys, KeysThatArrivedBeforeAPauseDoNotEndIt) {
    // a arrives at the start, before the first pause begins; Caps Lock gives no code but
    // goes down during the second.
    Machine m(Headless("@0t a @+1s CapsLock"), MakeHeadlessBackend);
    EXPECT_FALSE(m.WaitTicks(9));
    EXPECT_EQ(m.Ticks(), 9u);
    EXPECT_TRUE(m.WaitTicks(55));
    // One second comes to 18 whole ticks, counted from a at tick 0, so the pause begun at 9 ends
    // after 9 of its 55 ticks.
    EXPECT_EQ(m.Ticks(), 18u);
    EXPECT_EQ(m.Keyboard().Pop(), (Key{'a', 0}));
    EXPECT_TRUE(m.Keyboard().Empty()) << "Caps Lock puts nothing in the buffer";
}

TEST(HeadlessTimedKeys, EveryPollSeesEveryKeyThatHasArrived) {
    Machine m(Headless("@0t a @0t b @0t c"), MakeHeadlessBackend);
    EXPECT_EQ(m.TakeKey(), (Key{'a', 0}));
    EXPECT_EQ(m.TakeKey(), (Key{'b', 0}));
    EXPECT_EQ(m.TakeKey(), (Key{'c', 0}));
    // A single empty poll is not yet a wait, so the spent script gives no key here instead of
    // ending the program.
    EXPECT_EQ(m.TakeKey(), std::nullopt);
}

TEST(HeadlessTimedKeys, DelayRunsItsLengthAndDroppingTakesTheKeysOnTheirWay) {
    // The keys are due at ticks 2, 3 and 23: a and b fall within the delay and are dropped, c is
    // still to come.
    Machine m(Headless("@+2t a @+1t b @+20t c"), MakeHeadlessBackend);
    m.Delay(9);
    EXPECT_EQ(m.Ticks(), 9u) << "keys going down do not cut a delay short";
    m.DropTypedAhead();
    EXPECT_EQ(m.TakeKey(), std::nullopt);
    EXPECT_EQ(WaitForKey(m), (Key{'c', 0}));
    // Polling alone has carried the clock from 9 to 23; if it stood still, WaitForKey would never
    // see a timed key.
    EXPECT_EQ(m.Ticks(), 23u);
}

TEST(HeadlessTimedKeys, UntimedKeyWaitsForTheProgramAndHoldsBackTheNext) {
    Machine m(Headless("x @+1t y"), MakeHeadlessBackend);
    EXPECT_FALSE(m.WaitTicks(55)) << "no untimed key during a pause";
    EXPECT_EQ(WaitForKey(m), (Key{'x', 0}));
    EXPECT_EQ(WaitForKey(m), (Key{'y', 0}));
    // x was handed over at tick 55, after the pause, and y follows one tick later: its moment
    // counts from x's arrival, not from the start.
    EXPECT_EQ(m.Ticks(), 56u);
}

TEST(HeadlessTimedKeys, HoldAndReleaseAreSeparateAndOnlyGoingDownGivesAKey) {
    ScratchDir dir;
    {
        Machine m(Headless("hold:PgDn @+5t release:PgDn Esc", dir.Path().string()),
                  MakeHeadlessBackend);
        EXPECT_EQ(WaitForKey(m), (Key{0, 81}));
        EXPECT_EQ(WaitForKey(m), (Key{27, 0}));
        // Esc is plain but stands behind the release, so it cannot come before tick 5.
        EXPECT_EQ(m.Ticks(), 5u);
    }
    const std::string events = ReadWholeFile(dir.Path() / "events.txt");
    EXPECT_NE(events.find("key hold:PgDn arrives"), std::string::npos) << events;
    EXPECT_NE(events.find("      5     0.275  key @+5t release:PgDn comes up"), std::string::npos)
        << events;
    EXPECT_NE(events.find("      5     0.275  key Esc read"), std::string::npos) << events;
}

TEST(HeadlessTimedKeys, EventsRecordWhenEachKeyArrivedAndWhenItWasRead) {
    ScratchDir dir;
    {
        Machine m(Headless("@+3t x", dir.Path().string()), MakeHeadlessBackend);
        EXPECT_TRUE(m.WaitTicks(10));
        m.Delay(4);
        EXPECT_EQ(m.TakeKey(), (Key{'x', 0}));
    }
    const std::string events = ReadWholeFile(dir.Path() / "events.txt");
    EXPECT_NE(events.find("      3     0.165  key @+3t x arrives\n"), std::string::npos) << events;
    // The pause ends at tick 3 with the key's arrival and the delay adds 4, so it is read at 7.
    // Seconds are ticks divided by the PC timer's rate of about 18.2065: 7 / 18.2065 = 0.3845,
    // while a rounded 18.2 would print 0.385.
    EXPECT_NE(events.find("      7     0.384  key x read\n"), std::string::npos) << events;
}

} // namespace
} // namespace display
