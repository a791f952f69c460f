/*
 * Checks the screen service from outside: a test selects a mode, places the cursor, prints, draws
 * or reads keys, and then looks at what the headless machine holds. Text is read back from text
 * memory or the text grid, pixels from the four planes, colours from the adapter, and refusals as
 * run-time error numbers through ErrorOf. Rows and columns count from 1, pixels from 0, and a
 * character cell in mode 12 is 8 by 16 pixels. The rows above the last one form the text area,
 * which scrolls, while the last row stays put. Parameterised suites cover the control codes,
 * cursor limits and number formats, and the last tests cover the key queue and timed pauses.
 */
#include "pc/font.h"
#include "tests/support/test_machine.h"

#include <gtest/gtest.h>

namespace services {
namespace {

using testing::ErrorOf;
using testing::GridRow;
using testing::Padded;
using testing::PixelAttribute;
using testing::TestRuntime;
using testing::TextMemoryRow;

// GoogleTest builds a new fixture object for each test, so mode, cursor, colours and queued keys
// do not carry over from one test to the next.
class ScreenTest : public ::testing::Test {
protected:
    // Has to stay the first member: members are initialised in declaration order, and the
    // references below are bound to parts of this object.
    TestRuntime t;
    pc::Machine &machine = t.machine;
    Screen &screen = t.runtime.screen;
    pc::VideoAdapter &adapter = machine.Adapter();
};

// ---- output rules, mode 0 ---------------------------------------------------------------

TEST_F(ScreenTest, TextTooLongForTheRestOfTheLineStartsOnTheNextRow) {
    screen.SetScreenMode(0);
    const std::string line(72, 'x');
    // From column 10 there are 71 columns left (10 to 80), so 72 characters are one too many. The
    // text moves to row 2 whole instead of being split, and its line end then puts the cursor on
    // row 3.
    screen.LocateCursor(1, 10);
    screen.PrintText(line, true);
    EXPECT_EQ(TextMemoryRow(adapter, 1), Padded(""));
    EXPECT_EQ(TextMemoryRow(adapter, 2), Padded(line));
    EXPECT_EQ(screen.CursorRow(), 3);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST_F(ScreenTest, TwentyThreeLinesFromRowTwoScrollTheTextAreaOnce) {
    screen.SetScreenMode(0);
    screen.LocateCursor(25, 1);
    screen.PrintText("last row", false);
    screen.LocateCursor(1, 10);
    // Each text is 72 characters long. The first does not fit behind column 10 and goes to row 2,
    // so the 23 texts fill rows 2 to 24, and the line end after the last one causes the single
    // scroll. Text i lands on row i + 2 and ends on row i + 1, which is why row 1 shows the 'A'
    // line.
    for (int i = 0; i < 23; ++i)
        screen.PrintText(std::string(71, static_cast<char>('A' + i)) + "!", true);
    for (int row = 1; row <= 23; ++row) {
        const std::string expected = std::string(71, static_cast<char>('A' + row - 1)) + "!";
        EXPECT_EQ(TextMemoryRow(adapter, row), Padded(expected)) << "row " << row;
        // The text grid is kept beside text memory, so a scroll has to move both; checking one
        // alone would miss the two drifting apart.
        EXPECT_EQ(GridRow(machine.Text(), row), Padded(expected)) << "row " << row;
    }
    EXPECT_EQ(TextMemoryRow(adapter, 24), Padded(""));
    EXPECT_EQ(TextMemoryRow(adapter, 25), Padded("last row")) << "the last row never scrolls";
    EXPECT_EQ(screen.CursorRow(), 24);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST_F(ScreenTest, EightyCharactersLeaveTheCursorBeyondTheEdge) {
    screen.SetScreenMode(0);
    const std::string full(80, '#');

    // Filling column 80 does not wrap at once: the cursor rests at column 81 and the row changes
    // only with the next output. Wrapping at once would make the line end that follows skip a row.
    screen.PrintText(full, false);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 81);
    screen.PrintText("", true);
    EXPECT_EQ(screen.CursorRow(), 2) << "a line end beyond the edge moves one row only";
    EXPECT_EQ(screen.CursorColumn(), 1);

    // Fills row 2 and leaves the cursor at column 81 again. This time ordinary text resolves the
    // pending wrap, so "next" starts at row 3, column 1 and ends with the cursor at column 5.
    screen.PrintText(full, false);
    screen.PrintText("next", false);
    EXPECT_EQ(TextMemoryRow(adapter, 3), Padded("next"));
    EXPECT_EQ(screen.CursorRow(), 3);
    EXPECT_EQ(screen.CursorColumn(), 5);
}

TEST_F(ScreenTest, LongTextWrapsAtColumnEighty) {
    screen.SetScreenMode(0);
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += static_cast<char>('a' + i % 26);
    // 100 characters fit on no single row, so the text starts where the cursor stands and is
    // split: 80 on row 1 and 20 on row 2, leaving the cursor at column 21.
    screen.PrintText(text, false);
    EXPECT_EQ(TextMemoryRow(adapter, 1), text.substr(0, 80));
    EXPECT_EQ(TextMemoryRow(adapter, 2), Padded(text.substr(80)));
    EXPECT_EQ(screen.CursorColumn(), 21);
}

TEST_F(ScreenTest, LineEndOnTheLastRowScrollsAndLandsOnTheTextAreaBottom) {
    screen.SetScreenMode(0);
    screen.LocateCursor(1, 1);
    screen.PrintText("top", false);
    screen.LocateCursor(25, 1);
    // The cursor is on row 25, outside the text area. The line end still scrolls rows 1 to 24,
    // which pushes "top" off the screen, and the cursor comes back to row 24 and not to the row it
    // left.
    screen.PrintText("foot", true);
    EXPECT_EQ(TextMemoryRow(adapter, 1), Padded("")) << "the text area scrolled";
    EXPECT_EQ(TextMemoryRow(adapter, 25), Padded("foot"));
    EXPECT_EQ(screen.CursorRow(), 24);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST_F(ScreenTest, ModeZeroWritesTheTextColourOnBlackAndBlinksAboveFifteen) {
    screen.SetScreenMode(0);
    // Text cells start at 0x8000 in this window, two bytes each: the character, then its
    // attribute. The attribute of cell n, counted from 0, is therefore at 0x8001 + 2 * n. The
    // window is fetched once before printing, so the checks rely on it showing later writes.
    auto cells = adapter.MonoWindow();
    screen.PrintText("a", false);
    EXPECT_EQ(cells[0x8001], 0x07) << "colour 7 when the mode is selected";
    screen.SetTextColour(3);
    screen.PrintText("b", false);
    EXPECT_EQ(cells[0x8003], 0x03);
    screen.SetTextColour(20);
    screen.PrintText("c", false);
    // Colour 20 is 16 + 4: the 4 stays in the low bits as the text colour, and the 16 turns into
    // the blink bit 0x80, giving 0x84. The background bits between them stay 0 for black.
    EXPECT_EQ(cells[0x8005], 0x84);
}

// ---- control codes ------------------------------------------------------------------------

struct ControlCase {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char *name;
    int startRow, startColumn;
    std::string text;
    // Where the cursor must stand afterwards. The column may be 81, the resting place beyond the
    // edge.
    int row, column;
};

class ControlCodes : public ScreenTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCodes, MoveTheCursorWithoutDrawing) {
    const ControlCase &c = GetParam();
    // Mode 12 has 30 rows, so the text area ends at row 29; the two "down" cases at 29 and 30
    // depend on that.
    screen.SetScreenMode(12);
    screen.LocateCursor(static_cast<int16_t>(c.startRow), static_cast<int16_t>(c.startColumn));
    screen.PrintText(c.text, false);
    EXPECT_EQ(screen.CursorRow(), c.row);
    EXPECT_EQ(screen.CursorColumn(), c.column);
}

// Tab stops lie at columns 1, 9, 17 and so on, and a tab goes to the next stop strictly after the
// cursor: 8 gives 9, but 9 gives 17. From 75 the next stop is 81, the place beyond the edge. The
// arrow codes stop at the borders without wrapping, and "down" neither scrolls nor crosses between
// row 29 and row 30.
INSTANTIATE_TEST_SUITE_P(
    Screen, ControlCodes,
    ::testing::Values(
        ControlCase{"tab_from_column_1", 5, 1, "\t", 5, 9},
        ControlCase{"tab_from_column_8", 5, 8, "\t", 5, 9},
        ControlCase{"tab_at_a_stop_writes_at_least_one_blank", 5, 9, "\t", 5, 17},
        ControlCase{"tab_to_the_edge", 5, 75, "\t", 5, 81},
        ControlCase{"line_feed", 5, 7, "\n", 6, 1},
        ControlCase{"carriage_return", 5, 7, "\r", 6, 1}, ControlCase{"home", 5, 7, "\x0B", 1, 1},
        ControlCase{"right", 5, 7, "\x1C", 5, 8},
        ControlCase{"right_stops_at_80", 5, 80, "\x1C", 5, 80},
        ControlCase{"left", 5, 7, "\x1D", 5, 6}, ControlCase{"left_stops_at_1", 5, 1, "\x1D", 5, 1},
        ControlCase{"up", 5, 7, "\x1E", 4, 7}, ControlCase{"up_stops_at_row_1", 1, 7, "\x1E", 1, 7},
        ControlCase{"down", 5, 7, "\x1F", 6, 7},
        ControlCase{"down_stays_in_the_text_area", 29, 7, "\x1F", 29, 7},
        ControlCase{"down_on_the_last_row_stays", 30, 7, "\x1F", 30, 7}),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST_F(ScreenTest, TabWritesBlanksOverWhatWasThere) {
    screen.SetScreenMode(0);
    screen.PrintText(std::string(20, 'x'), false);
    screen.LocateCursor(1, 3);
    // From column 3 the tab blanks columns 3 to 8 and Y lands on column 9. Columns 10 to 20 keep
    // their 11 x's, so a tab overwrites only the cells it passes.
    screen.PrintText("\tY", false);
    EXPECT_EQ(TextMemoryRow(adapter, 1), Padded("xx      Y" + std::string(11, 'x')));
}

TEST_F(ScreenTest, FormFeedClearsTheTextAreaButNotTheLastRow) {
    screen.SetScreenMode(12);
    screen.LocateCursor(3, 1);
    screen.PrintText("text", false);
    screen.LocateCursor(30, 1);
    screen.PrintText("foot", false);
    // Sent while the cursor is on row 30, to show that the text area is cleared and the cursor
    // goes home even from the row that is kept.
    screen.PrintText("\x0C", false);
    EXPECT_EQ(GridRow(machine.Text(), 3), Padded(""));
    EXPECT_EQ(GridRow(machine.Text(), 30), Padded("foot"));
    // Row 3 covers y 32 to 47, so y 40 is in its middle: the pixels have to be cleared as well as
    // the grid.
    EXPECT_EQ(PixelAttribute(adapter, 3, 16 * 2 + 8), 0);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

// ---- mode 12 cells and scrolling --------------------------------------------------------

TEST_F(ScreenTest, CharacterFillsItsWholeCellInTheTextColourOnAttributeZero) {
    screen.SetScreenMode(12);
    screen.DrawBox(0, 0, 639, 479, 15, true); // a white "picture" under the text
    screen.SetTextColour(12);
    screen.LocateCursor(3, 5);
    screen.PrintText("A", false);
    const auto glyph = pc::Glyph('A');
    // Cell (3, 5) starts at x = (5 - 1) * 8 = 32 and y = (3 - 1) * 16 = 32. Bit 0x80 of a glyph
    // byte is the leftmost pixel. Unset bits must come out as 0 and not as the white underneath,
    // because a character replaces its whole cell.
    for (int line = 0; line < 16; ++line)
        for (int bit = 0; bit < 8; ++bit) {
            const bool set = glyph[line] & (0x80 >> bit);
            ASSERT_EQ(PixelAttribute(adapter, 32 + bit, 32 + line), set ? 12 : 0)
                << "line " << line << " bit " << bit;
        }
    EXPECT_EQ(PixelAttribute(adapter, 31, 32), 15) << "the cell to the left is untouched";
    EXPECT_EQ(PixelAttribute(adapter, 40, 32), 15) << "the cell to the right is untouched";
    EXPECT_EQ(machine.Text().At(3, 5), 'A');
}

TEST_F(ScreenTest, NulBytesPrintAsEmptyCells) {
    screen.SetScreenMode(12);
    screen.DrawBox(0, 0, 639, 479, 9, true);
    // The count constructor is needed here, since a string made from a C literal would end at the
    // first NUL.
    screen.PrintText(std::string(70, '\0'), false);
    EXPECT_EQ(screen.CursorColumn(), 71);
    // 70 cells are 560 pixels wide. A step of 7 against cells of 8 shifts the sample by one pixel
    // from cell to cell, so every column position within a cell gets tested.
    for (int x = 0; x < 560; x += 7)
        ASSERT_EQ(PixelAttribute(adapter, x, 5), 0) << "x " << x;
    EXPECT_EQ(PixelAttribute(adapter, 560, 5), 9);
}

TEST_F(ScreenTest, LineEndOnRow29ScrollsRowsOneTo29By16PixelsOnly) {
    screen.SetScreenMode(12);
    // A "picture": text row r (from 0) filled with attribute r % 15 + 1.
    auto band = [](int y) { return (y / 16) % 15 + 1; };
    for (int y = 0; y < 480; ++y)
        screen.DrawBox(0, static_cast<int16_t>(y), 639, static_cast<int16_t>(y),
                       static_cast<int16_t>(band(y)), true);
    screen.LocateCursor(29, 80);
    screen.PrintText("", true);
    // The 28 rows above the new bottom row take 28 * 16 = 448 pixel lines, and each must show what
    // was 16 lines lower. The bands never use attribute 0, so a cleared line cannot pass for a
    // moved one.
    for (int y = 0; y < 448; ++y)
        ASSERT_EQ(PixelAttribute(adapter, 123, y), band(y + 16)) << "y " << y;
    for (int y = 448; y < 464; ++y)
        ASSERT_EQ(PixelAttribute(adapter, 200, y), 0) << "new bottom row, y " << y;
    for (int y = 464; y < 480; ++y)
        ASSERT_EQ(PixelAttribute(adapter, 200, y), band(y)) << "row 30 untouched, y " << y;
    EXPECT_EQ(screen.CursorRow(), 29);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

// The bands of the test above are the same for 16 lines at a time and would hide lines swapped
// within a text row. Here each pixel line has its own x, so every line is checked separately.
TEST_F(ScreenTest, ScrollMovesEachPixelRowUpByOneTextRow) {
    screen.SetScreenMode(12);
    // A vertical line whose x position tells the pixel row: x = y.
    for (int y = 0; y < 480; ++y)
        screen.DrawBox(static_cast<int16_t>(y), static_cast<int16_t>(y), static_cast<int16_t>(y),
                       static_cast<int16_t>(y), 14, true);
    screen.LocateCursor(29, 1);
    screen.PrintText("", true);
    for (int y = 0; y < 448; ++y) {
        // The dot drawn at (y + 16, y + 16) must now be 16 lines higher, at (y + 16, y), and the
        // dot that was at (y, y) must be gone.
        ASSERT_EQ(PixelAttribute(adapter, y + 16, y), 14) << "y " << y;
        ASSERT_EQ(PixelAttribute(adapter, y, y), 0) << "y " << y;
    }
    EXPECT_EQ(PixelAttribute(adapter, 470, 470), 14) << "row 30 keeps its pixels";
}

// ---- LocateCursor, SetTextColour, SetScreenMode errors ----------------------------------

struct PlaceCase {
    int16_t mode, row, column;
    bool accepted;
};

class LocateCursorRange : public ScreenTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(LocateCursorRange, AcceptsTheTextAreaAndTheLastRowOnly) {
    const PlaceCase &c = GetParam();
    screen.SetScreenMode(c.mode);
    // ErrorOf gives 0 when nothing is raised, so accepted and refused places go through one
    // comparison. It catches RuntimeError only; another kind of exception would still fail the
    // test.
    EXPECT_EQ(ErrorOf([&] { screen.LocateCursor(c.row, c.column); }),
              c.accepted ? 0 : error::IllegalFunctionCall);
}

// The row limit follows the mode, 30 in mode 12 and 25 in mode 0, while columns run from 1 to 80
// in both. Column 81 can be reached by printing but cannot be asked for.
INSTANTIATE_TEST_SUITE_P(Screen, LocateCursorRange,
                         ::testing::Values(PlaceCase{12, 30, 30, true}, PlaceCase{12, 29, 80, true},
                                           PlaceCase{12, 31, 1, false}, PlaceCase{12, 1, 81, false},
                                           PlaceCase{12, 0, 1, false}, PlaceCase{12, 1, 0, false},
                                           PlaceCase{0, 25, 80, true}, PlaceCase{0, 26, 1, false},
                                           PlaceCase{0, -1, 5, false}));

TEST_F(ScreenTest, TextColourRangeDependsOnTheMode) {
    screen.SetScreenMode(12);
    EXPECT_EQ(ErrorOf([&] { screen.SetTextColour(15); }), 0);
    EXPECT_EQ(ErrorOf([&] { screen.SetTextColour(16); }), error::IllegalFunctionCall);
    EXPECT_EQ(ErrorOf([&] { screen.SetTextColour(-1); }), error::IllegalFunctionCall);
    // The same call has a wider range here, because mode 0 uses 16 to 31 for blinking text; mode
    // 12 has just the 16 attributes of its four planes.
    screen.SetScreenMode(0);
    EXPECT_EQ(ErrorOf([&] { screen.SetTextColour(31); }), 0);
    EXPECT_EQ(ErrorOf([&] { screen.SetTextColour(32); }), error::IllegalFunctionCall);
}

TEST_F(ScreenTest, ModesOtherThanZeroAndTwelveAreRefused) {
    for (const int16_t mode : {1, 2, 3, 7, 9, 13, -1})
        EXPECT_EQ(ErrorOf([&] { screen.SetScreenMode(mode); }), error::IllegalFunctionCall)
            << "mode " << mode;
}

// Does not use the fixture, whose machine is already built with the default options: the adapter
// kind has to be set before the machine is constructed.
TEST(ScreenWithoutVga, ModeTwelveIsRefused) {
    auto options = testing::HeadlessOptions();
    options.adapter = pc::AdapterKind::Ega;
    pc::Machine machine(options, backends::headless::MakeHeadlessBackend);
    Screen screen(machine);
    EXPECT_EQ(ErrorOf([&] { screen.SetScreenMode(12); }), error::IllegalFunctionCall);
    EXPECT_EQ(screen.Mode(), 0);
}

TEST_F(ScreenTest, SelectingTheModeInForceKeepsEverything) {
    screen.SetScreenMode(0);
    screen.SetTextColour(3);
    screen.PrintText("kept", false);
    // Choosing the current mode again must not act as a mode change. The text, the cursor behind
    // its four characters and the colour all stay, where a real change resets them.
    screen.SetScreenMode(0, 0);
    EXPECT_EQ(TextMemoryRow(adapter, 1), Padded("kept"));
    EXPECT_EQ(screen.CursorColumn(), 5);
    EXPECT_EQ(screen.TextColour(), 3);
}

TEST_F(ScreenTest, ModeChangeResetsScreenColourAndCursor) {
    screen.SetScreenMode(12);
    // Makes attribute 1 pure red (63, 0, 0), so that the blue expected at the end can only come
    // from the palette being reset.
    screen.SetPaletteEntry(1, 63);
    screen.SetTextColour(3);
    screen.LocateCursor(20, 20);
    screen.PrintText("x", false);
    screen.SetScreenMode(0);
    EXPECT_EQ(screen.Rows(), 25);
    EXPECT_EQ(screen.TextColour(), 7);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_EQ(adapter.Mode(), pc::ScreenMode::Text);
    // Going back to mode 12 is needed to look at its pixels and palette again, and it shows that
    // the default colour differs by mode: 15 here, 7 in mode 0.
    screen.SetScreenMode(12);
    EXPECT_EQ(screen.Rows(), 30);
    EXPECT_EQ(screen.TextColour(), 15);
    // The top left pixel of cell (20, 20), where the x was printed: 19 * 8 = 152 and 19 * 16 =
    // 304.
    EXPECT_EQ(PixelAttribute(adapter, 152, 304), 0);
    EXPECT_EQ(adapter.ColourOfPixelValue(1), (pc::Rgb6{0, 0, 42})) << "standard palette";
}

TEST_F(ScreenTest, ClearScreenInModeZeroUsesTheTextColour) {
    screen.SetScreenMode(0);
    screen.SetTextColour(15);
    screen.PrintText("gone", false);
    screen.ClearScreen();
    EXPECT_EQ(TextMemoryRow(adapter, 1), Padded(""));
    // The attribute byte of the very last cell, row 25 and column 80. Clearing the screen reaches
    // the last row too, unlike a form feed, which leaves it alone.
    EXPECT_EQ(adapter.MonoWindow()[0x8000 + 2 * (24 * 80 + 79) + 1], 15);
    EXPECT_EQ(screen.CursorRow(), 1);
}

// ---- numbers ------------------------------------------------------------------------------

struct NumberCase {
    int16_t value;
    const char *printed;
};

class PrintNumberFormat : public ScreenTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(PrintNumberFormat, SignDigitsBlankThenLineEnd) {
    screen.SetScreenMode(0);
    screen.LocateCursor(15, 39);
    screen.PrintNumber(GetParam().value);
    // Column 39 is index 38 in the row. Eight characters hold the longest form, "-32768 " with its
    // seven, plus one cell that must still be blank.
    EXPECT_EQ(TextMemoryRow(adapter, 15).substr(38, 8), Padded(GetParam().printed).substr(0, 8));
    EXPECT_EQ(screen.CursorRow(), 16);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

// A number that is not negative gets a blank where the minus would stand. -32768 is worth its own
// case because its positive counterpart does not fit into 16 bits.
INSTANTIATE_TEST_SUITE_P(Screen, PrintNumberFormat,
                         ::testing::Values(NumberCase{2, " 2 "}, NumberCase{-5, "-5 "},
                                           NumberCase{0, " 0 "}, NumberCase{32767, " 32767 "},
                                           NumberCase{-32768, "-32768 "}));

// ---- boxes --------------------------------------------------------------------------------

TEST_F(ScreenTest, OutlineBoxDrawsTheFourEdgesCornersIncluded) {
    screen.SetScreenMode(12);
    screen.LocateCursor(4, 4);
    screen.DrawBox(50, 20, 580, 140, 15, false);
    // The four corners, then one point in the middle of each edge.
    for (const auto &[x, y] : {std::pair{50, 20},
                               {580, 20},
                               {50, 140},
                               {580, 140},
                               {300, 20},
                               {300, 140},
                               {50, 80},
                               {580, 80}})
        EXPECT_EQ(PixelAttribute(adapter, x, y), 15) << x << "," << y;
    // Points one pixel inside or outside the outline, plus the centre: they catch an edge that is
    // too thick, runs past its corner or has been filled.
    for (const auto &[x, y] :
         {std::pair{51, 21}, {300, 80}, {579, 139}, {49, 20}, {581, 140}, {50, 19}, {50, 141}})
        EXPECT_EQ(PixelAttribute(adapter, x, y), 0) << x << "," << y;
    EXPECT_EQ(screen.CursorRow(), 4) << "boxes leave the cursor alone";
    EXPECT_EQ(screen.CursorColumn(), 4);
}

TEST_F(ScreenTest, FilledBoxCoversEveryPixelInsideAndKeepsOtherColoursBits) {
    screen.SetScreenMode(12);
    screen.DrawBox(0, 0, 639, 479, 5, true);
    // 5 is 0101 and 10 is 1010 in binary, so all four planes must change: two bits have to be set
    // and the other two cleared. The right edge at 496 = 62 * 8 uses just the first pixel of its
    // byte, so 497 in the same byte must keep its 5.
    screen.DrawBox(136, 400, 496, 476, 10, true);
    EXPECT_EQ(PixelAttribute(adapter, 136, 400), 10);
    EXPECT_EQ(PixelAttribute(adapter, 496, 476), 10);
    EXPECT_EQ(PixelAttribute(adapter, 300, 450), 10);
    EXPECT_EQ(PixelAttribute(adapter, 135, 450), 5);
    EXPECT_EQ(PixelAttribute(adapter, 497, 450), 5);
    EXPECT_EQ(PixelAttribute(adapter, 300, 477), 5);
}

TEST_F(ScreenTest, BoxesReachingBeyondTheScreenAreCutAtItsEdge) {
    screen.SetScreenMode(12);
    // All four edges lie outside the screen, so nothing may be drawn. Moving the corners to the
    // screen's border instead would leave a frame along it, which the pixel at (320, 0) would
    // show.
    screen.DrawBox(-20, -20, 700, 500, 15, false);
    EXPECT_EQ(PixelAttribute(adapter, 320, 0), 0) << "the edges lie off the screen";
    screen.DrawBox(600, 460, 900, 900, 7, true);
    EXPECT_EQ(PixelAttribute(adapter, 639, 479), 7);
    EXPECT_EQ(PixelAttribute(adapter, 599, 479), 0);
    screen.DrawBox(700, 100, 620, 90, 3, false); // corners in either order
    // The corners are sorted to x 620 to 700 and y 90 to 100. This point is on the left edge, and
    // the next is the last visible pixel of the top edge; the right edge at 700 is cut off.
    EXPECT_EQ(PixelAttribute(adapter, 620, 95), 3);
    EXPECT_EQ(PixelAttribute(adapter, 639, 90), 3);
}

TEST_F(ScreenTest, BoxesNeedModeTwelve) {
    screen.SetScreenMode(0);
    EXPECT_EQ(ErrorOf([&] { screen.DrawBox(0, 0, 10, 10, 15, false); }),
              error::IllegalFunctionCall);
}

// ---- palette --------------------------------------------------------------------------------

TEST_F(ScreenTest, PaletteEntryRecoloursPixelsAlreadyOnScreen) {
    screen.SetScreenMode(12);
    screen.DrawBox(10, 10, 20, 20, 6, true);
    // Taken after the box is drawn, so that the increase checked below comes from the palette
    // change alone.
    const auto generation = adapter.Generation();
    // A colour packs its components as red + 256 * green + 65536 * blue, each from 0 to 63.
    screen.SetPaletteEntry(6, 10 + 256 * 20 + 65536 * 30);
    EXPECT_EQ(adapter.ColourOfPixelValue(static_cast<uint8_t>(PixelAttribute(adapter, 15, 15))),
              (pc::Rgb6{10, 20, 30}));
    EXPECT_GT(adapter.Generation(), generation);
    EXPECT_EQ(PixelAttribute(adapter, 15, 15), 6) << "nothing redrawn";
}

TEST_F(ScreenTest, PaletteEntryMinusOneKeepsTheColour) {
    screen.SetScreenMode(12);
    const pc::Rgb6 before = adapter.ColourOfPixelValue(12);
    screen.SetPaletteEntry(12, -1);
    EXPECT_EQ(adapter.ColourOfPixelValue(12), before);
}

TEST_F(ScreenTest, PaletteEntryRefusesBadAttributesAndComponents) {
    screen.SetScreenMode(12);
    // Each pair has one thing wrong: an attribute outside 0 to 15, or a 64 in red, green or blue
    // in turn. 1 << 24 has all three component bytes at 0, so looking at those bytes alone would
    // let it through as black. -2 shows that -1 is not a pass for negative values in general.
    for (const auto &[attribute, colour] : {std::pair<int16_t, int32_t>{16, 0},
                                            {-1, 0},
                                            {0, 64},
                                            {0, 64 * 256},
                                            {0, 64 * 65536},
                                            {0, 1 << 24},
                                            {0, -2}})
        EXPECT_EQ(ErrorOf([&] { screen.SetPaletteEntry(attribute, colour); }),
                  error::IllegalFunctionCall)
            << attribute << " " << colour;
    EXPECT_EQ(ErrorOf([&] { screen.SetPaletteEntry(15, 63 + 63 * 256 + 63 * 65536); }), 0);
}

// ---- keys and pauses ----------------------------------------------------------------------

TEST_F(ScreenTest, ReadKeyGivesOneOrTwoCharactersAndNeverWaits) {
    EXPECT_EQ(screen.ReadKey(), "");
    // A key is a pair of codes. When the first is not 0 it alone is returned, so {27, 1} gives one
    // character; when it is 0 the result is a NUL followed by the second code.
    machine.Keyboard().Push({'a', 0});
    machine.Keyboard().Push({0, 81});
    machine.Keyboard().Push({0, 0}); // neither code: dropped
    machine.Keyboard().Push({27, 1});
    EXPECT_EQ(screen.ReadKey(), "a");
    // The length is given because the text begins with a NUL and would otherwise come out empty.
    // 0x51 is 81, the code pushed above.
    EXPECT_EQ(screen.ReadKey(), std::string("\0\x51", 2));
    EXPECT_EQ(screen.ReadKey(), "\x1B");
    EXPECT_EQ(screen.ReadKey(), "");
}

// The script's keys are typed only when the program waits for one: what a wait or a
// discard gives back tells a key typed ahead from a key awaited.
TEST(WaitForKey, TakesAKeyTypedAheadAtOnceAndElseTheNextKeyTyped) {
    TestRuntime t("PgDn x");
    Screen &screen = t.runtime.screen;
    t.machine.Keyboard().Push({'a', 0});
    EXPECT_EQ(screen.WaitForKey(), (pc::Key{'a', 0})) << "typed ahead";
    EXPECT_EQ(screen.WaitForKey(), (pc::Key{0, 81})) << "the first key of the script";
    t.machine.Keyboard().Push({0, 0});
    EXPECT_EQ(screen.WaitForKey(), (pc::Key{'x', 0})) << "a key without a code does not end it";
    // With no key left to type, the wait ends by an exception, so a test that waits once too often
    // fails instead of hanging.
    EXPECT_THROW(screen.WaitForKey(), pc::ProgramExit) << "the script has run out";
}

TEST(DiscardKeys, DropsUpToThatManyKeysTypedAheadAndNeverWaits) {
    const struct {
        int typedAhead;
        int discarded;
        int left;
    } kCases[] = {{0, 20, 0}, {3, 20, 0}, {3, 2, 1}, {25, 20, 5}};
    for (const auto &c : kCases) {
        // A new machine for each case, so keys left over from one case cannot reach the next. The
        // scripted "z" is typed only on a wait and marks the end of the queue.
        TestRuntime t("z");
        Screen &screen = t.runtime.screen;
        for (int i = 0; i < c.typedAhead; ++i)
            t.machine.Keyboard().Push({static_cast<uint8_t>('a' + i), 0});
        t.machine.Keyboard().Push({0, 0}); // neither code: not counted
        screen.DiscardKeys(c.discarded);
        // The oldest keys are dropped first, so the last ones typed remain. With 25 typed and 20
        // discarded, i runs from 20 to 24 and the keys are 'u' to 'y', just short of the 'z' of
        // the script.
        for (int i = c.typedAhead - c.left; i < c.typedAhead; ++i)
            EXPECT_EQ(screen.ReadKey(), std::string(1, static_cast<char>('a' + i)))
                << c.typedAhead << " typed, " << c.discarded << " discarded";
        // Getting the 'z' proves two things: no typed key was left over, and DiscardKeys did not
        // wait, since that would have used up the script's key.
        EXPECT_EQ(screen.WaitForKey(), (pc::Key{'z', 0}))
            << c.typedAhead << " typed, " << c.discarded << " discarded";
    }
}

// The PC clock ticks about 18.2 times a second, and the count is rounded to the nearest tick: 3
// seconds are 54.6 ticks and give 55, while 2 seconds are 36.4 and give 36. Cutting off the
// fraction would fail the case of 3.
TEST(PauseLength, CountsTicksOfTheClock) {
    EXPECT_EQ(PauseTicks(2), 36u);
    EXPECT_EQ(PauseTicks(3), 55u);
    EXPECT_EQ(PauseTicks(1), 18u);
    EXPECT_EQ(PauseTicks(10), 182u);
    EXPECT_EQ(PauseTicks(0), 0u);
}

TEST_F(ScreenTest, KeyWaitingBeforeAPauseNeitherEndsItNorIsConsumed) {
    // Pushed before the pause starts. The full 55 ticks must still pass, and the key must then be
    // read unchanged.
    machine.Keyboard().Push({0, 81});
    const uint32_t before = machine.Ticks();
    screen.Pause(3);
    EXPECT_EQ(machine.Ticks() - before, 55u);
    EXPECT_EQ(screen.ReadKey(), std::string("\0\x51", 2));
}

} // namespace
} // namespace services
