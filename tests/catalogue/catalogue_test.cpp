// The catalogue as a user runs it: the real orlave program, headless, in a folder of its
// own, driven by a key script and checked through its text and picture shots.
#include "catalogue_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace catalogue_test {
namespace {

// A catalogue text of `lines` 73-byte lines whose line n reads "LINE n" (so a test can see
// which line landed where), padded with blanks and ended by CR LF.
std::string NumberedText(int lines, int extraBytes = 0) {
    std::string text;
    for (int n = 1; n <= lines; ++n) {
        std::string line = "LINE " + std::to_string(n);
        // 71 characters and the CR LF make 73 bytes, so line n starts at byte (n - 1) * 73.
        line.resize(71, ' ');
        text += line + "\r\n";
    }
    // The extra bytes have no line end and stand for a last line cut short: 303 lines and 72 of
    // them are one byte less than 304 whole lines.
    text.append(static_cast<size_t>(extraBytes), 'x');
    return text;
}

std::string Row(const RunResult &run, int shot, int row) {
    const auto rows = run.Text(shot);
    // A row past the end of the shot reads as empty instead of running off the vector. Rows count
    // from 1, so `row` must be at least 1.
    return row <= static_cast<int>(rows.size()) ? rows[row - 1] : std::string();
}

// Text of `length` cells from (row, column) of a shot, trailing cells blank-filled.
std::string At(const RunResult &run, int shot, int row, int column, int length) {
    std::string cells = Cells(Row(run, shot, row), column, length);
    // A stored row can end before the cells asked for. Filling up to `length` lets the tests
    // expect blanks there without knowing where the stored row stops.
    cells.resize(static_cast<size_t>(length), ' ');
    return cells;
}

int CountOf(const std::string &haystack, const std::string &needle) {
    int count = 0;
    // The search goes on one character after the last match, so overlapping matches count too. For
    // \"bell\" this makes no difference.
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

uint8_t PixelAt(const png::Image &image, int x, int y) {
    // The pixels lie row after row, one value each, so (x, y) is at y * width + x. There is no
    // range check; the caller must stay inside the picture.
    return image.pixels[static_cast<size_t>(y) * image.width + x];
}

// The screens of the tour, in order. Shots are taken before each key and once at the end,
// so each screen's shot is the one its key was typed at.
enum class Tour {
    Introduction,
    Page1,
    AfterFirstNotice,
    Page2,
    AfterLastNotice,
    Page1Again,
    Item1,
    Page1AfterItem1,
    Page2Again,
    Item6,
    Page2AfterItem6,
    OrderForm,
    // End is the screen after the last key and, by its value 12, the size of kTourKeys. A screen
    // added above needs its key at the same place in that array: an entry left out would be a null
    // pointer, from which SetUpTestSuite cannot build a string.
    End,
};

// The key typed at each screen of the tour but the last.
constexpr std::array<const char *, static_cast<size_t>(Tour::End)> kTourKeys = {
    "x",    // Introduction
    "PgUp", // Page1: FIRST!
    "PgDn", // AfterFirstNotice
    "PgDn", // Page2: LAST!
    "PgUp", // AfterLastNotice
    "1",    // Page1Again
    "x",    // Item1
    "PgDn", // Page1AfterItem1
    "6",    // Page2Again
    "x",    // Item6
    "Esc",  // Page2AfterItem6
    "x",    // OrderForm
};

constexpr int Shot(Tour screen) {
    // The enum counts from 0 and the shots from 1: Introduction is shot 1, OrderForm shot 12 and
    // End shot 13.
    return static_cast<int>(screen) + 1;
}

// The events log's line for shot n.
std::string ShotEvent(int shot) {
    char text[16];
    // The number is padded to four digits, as in \"shot 0002\", so the text can be searched for in
    // the events log and its position compared with that of other entries.
    std::snprintf(text, sizeof text, "shot %04d", shot);
    return text;
}

// The tour is run once for the whole suite and its tests just read the result, each looking at the
// screens it cares about. They must leave the shared folder as they found it, since one of them
// compares its files with before_.
class CatalogueTour : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new RunFolder("tour");
        folder_->CopyDemoLibrary();
        // 304 lines is the shortest text the program accepts, as the CatalogueTextLength table
        // shows, and the numbers tell which lines a screen displays.
        folder_->WriteFile("ORLAVE.CAT", NumberedText(304));
        // Taken after the two data files are in place and before the program starts, so that any
        // later difference comes from the run.
        before_ = new std::map<std::string, std::string>(folder_->Files());
        std::string keys;
        // The keys are joined by single blanks into one script, \"x PgUp PgDn ...\", without a
        // blank at the front.
        for (const char *key : kTourKeys)
            keys += (keys.empty() ? "" : " ") + std::string(key);
        run_ = new RunResult(RunOrlave(*folder_, keys));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete before_;
        delete folder_;
    }
    static RunFolder *folder_;
    static std::map<std::string, std::string> *before_;
    static RunResult *run_;
};
RunFolder *CatalogueTour::folder_ = nullptr;
std::map<std::string, std::string> *CatalogueTour::before_ = nullptr;
RunResult *CatalogueTour::run_ = nullptr;

TEST_F(CatalogueTour, EndsNormallyAfterTheOrderForm) {
    EXPECT_EQ(run_->exitStatus, 0) << run_->standardError;
    // Twelve keys give twelve shots and the end gives one more, 13. Another count would mean that
    // the screens and their shots no longer match, which the other tour tests rely on.
    EXPECT_EQ(run_->ShotCount(), Shot(Tour::End));
}

TEST_F(CatalogueTour, CoverPausesThreeSecondsThenTheIntroductionAsksForAKey) {
    // The pause is checked in the log because no shot shows the cover by itself. At the PC timer's
    // 18.2 ticks a second, 55 ticks are about 3.02 seconds.
    const std::string events = run_->Events();
    EXPECT_NE(events.find("pause 55 ticks"), std::string::npos) << events;
    EXPECT_EQ(At(*run_, Shot(Tour::Introduction), 4, 12, 56),
              "ORLAVE EQUIPMENT: QUALITY INSTRUMENTS AT ECONOMIC PRICES");
    EXPECT_EQ(At(*run_, Shot(Tour::Introduction), 8, 10, 57),
              "notice below then PRESS ANY KEY to view the catalogue...)");
    for (int row = 15; row <= 29; ++row) {
        const std::string expected = "LINE " + std::to_string(row - 14);
        EXPECT_EQ(
            At(*run_, Shot(Tour::Introduction), row, 6, static_cast<int>(expected.size()) + 1),
            expected + " ")
            << "row " << row;
    }
    const auto screen = run_->Picture(Shot(Tour::Introduction));
    EXPECT_EQ(PixelAt(screen, 0, 240), 15) << "frame at the screen's edge";
    EXPECT_EQ(PixelAt(screen, 50, 100), 15) << "frame about the banner";
}

TEST_F(CatalogueTour, PagesTurnWithTheirCounterAndStopWithANoticeAndTheBell) {
    // The 13 cells reach beyond the counter's digit, so remains of a notice after it would fail
    // the comparison as well.
    EXPECT_EQ(At(*run_, Shot(Tour::Page1), 15, 32, 13), " Page:  1    ");
    EXPECT_EQ(At(*run_, Shot(Tour::AfterFirstNotice), 15, 32, 13), " Page:  1    ")
        << "FIRST! replaced by the counter";
    EXPECT_EQ(At(*run_, Shot(Tour::Page2), 15, 32, 13), " Page:  2    ");
    EXPECT_EQ(At(*run_, Shot(Tour::AfterLastNotice), 15, 32, 13), " Page:  2    ")
        << "LAST! replaced by the counter";
    EXPECT_EQ(At(*run_, Shot(Tour::Page1Again), 15, 32, 13), " Page:  1    ");
    // Exactly the two notices beeped, each after its key.
    const std::string events = run_->Events();
    // The notices themselves are gone by the time the next shot is taken, so the bells in the log
    // are what proves that they came up.
    EXPECT_EQ(CountOf(events, "bell"), 2) << events;
    const auto firstBell = events.find("bell");
    // PgUp is typed right after shot 2 and the next shot is 3, so the first bell has to stand
    // between \"shot 0002\" and \"shot 0003\" in the log.
    EXPECT_LT(events.find(ShotEvent(Shot(Tour::Page1))), firstBell);
    EXPECT_LT(firstBell, events.find(ShotEvent(Shot(Tour::AfterFirstNotice))));
}

TEST_F(CatalogueTour, NoticesDoNotDrawThePictureAgain) {
    const auto page1 = run_->Picture(Shot(Tour::Page1));
    const auto afterNotice = run_->Picture(Shot(Tour::AfterFirstNotice));
    // The whole screen is compared, counter included: once the notice is gone, the counter must be
    // back exactly as it was.
    EXPECT_EQ(page1.pixels, afterNotice.pixels);
}

TEST_F(CatalogueTour, DigitOneOnPageOneShowsLines17To31BelowAndThePromptAtTheTop) {
    for (int row = 15; row <= 29; ++row) {
        const std::string expected = "LINE " + std::to_string(row + 2);
        EXPECT_EQ(At(*run_, Shot(Tour::Item1), row, 6, static_cast<int>(expected.size()) + 1),
                  expected + " ")
            << "row " << row;
    }
    EXPECT_EQ(At(*run_, Shot(Tour::Item1), 2, 2, 24), " Press anykey to clear! ");
}

TEST_F(CatalogueTour, DigitSixOnPageTwoShowsLines193To207AboveAndThePromptInAWhiteBox) {
    for (int row = 2; row <= 16; ++row) {
        const std::string expected = "LINE " + std::to_string(row + 191);
        EXPECT_EQ(At(*run_, Shot(Tour::Item6), row, 6, static_cast<int>(expected.size()) + 1),
                  expected + " ")
            << "row " << row;
    }
    EXPECT_EQ(At(*run_, Shot(Tour::Item6), 28, 30, 24), " Press anykey to clear! ");
    const auto screen = run_->Picture(Shot(Tour::Item6));
    // With cells of 8 by 16 pixels the prompt covers x 232 to 423 and y 432 to 447. The three
    // points tested for 15 lie outside it, two of them at opposite corners of the box, so they
    // show the box and not the letters; x 135 is one pixel outside its left side.
    EXPECT_EQ(PixelAt(screen, 136, 400), 15);
    EXPECT_EQ(PixelAt(screen, 496, 476), 15);
    EXPECT_EQ(PixelAt(screen, 200, 460), 15);
    EXPECT_NE(PixelAt(screen, 135, 470), 15) << "nothing left of the box";
}

TEST_F(CatalogueTour, ClearingTheDetailsDrawsThePageAgainWithoutItsCounter) {
    // The reference is the page drawn alone by qpx, so a page counter written on the redrawn page
    // would make the pixels differ.
    EXPECT_EQ(run_->Picture(Shot(Tour::Page1AfterItem1)).pixels,
              RenderDemoPage("page1", *folder_).pixels);
    EXPECT_EQ(run_->Picture(Shot(Tour::Page2AfterItem6)).pixels,
              RenderDemoPage("page2", *folder_).pixels);
}

TEST_F(CatalogueTour, EscShowsTheOrderFormOnRowsOneTo23WithThePromptOnRow24) {
    // 25 rows mark the text screen; the graphics pages have 30 rows, 480 pixels at 16 each.
    EXPECT_EQ(run_->Text(Shot(Tour::OrderForm)).size(), 25u);
    EXPECT_EQ(At(*run_, Shot(Tour::OrderForm), 1, 1, 72),
              "  To Order a full printed catalogue of Orlave Microscopes & Equipment:- ");
    EXPECT_EQ(At(*run_, Shot(Tour::OrderForm), 3, 1, 49),
              "      Write to: Orlave Microscopes Equipment Ltd,");
    EXPECT_EQ(Cells(Row(*run_, Shot(Tour::OrderForm), 6), 1, 18), "        OR contact");
    EXPECT_EQ(At(*run_, Shot(Tour::OrderForm), 18, 1, 21), "  MY NAME & ADDRESS:-");
    EXPECT_EQ(At(*run_, Shot(Tour::OrderForm), 23, 1, 72),
              "  ======================================================================");
    EXPECT_EQ(At(*run_, Shot(Tour::OrderForm), 24, 1, 32), "  {Press any other key to clear}");
    EXPECT_EQ(At(*run_, Shot(Tour::OrderForm), 25, 1, 80), std::string(80, ' '));
    // The prompt is in colour 3 on the text screen: its glyph pixels show attribute 3.
    const auto screen = run_->Picture(Shot(Tour::OrderForm));
    bool cyan = false;
    // Row 24 covers y 368 to 383, and x from 16 skips the prompt's two leading blanks. One pixel
    // of value 3 is enough, so both loops stop at the first.
    for (int x = 16; x < 16 * 8 && !cyan; ++x)
        for (int y = 23 * 16; y < 24 * 16 && !cyan; ++y)
            cyan = PixelAt(screen, x, y) == 3;
    EXPECT_TRUE(cyan);
}

TEST_F(CatalogueTour, EndsOnAClearedTextScreenAndChangesNoFile) {
    for (const auto &row : run_->Text(Shot(Tour::End)))
        EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << row;
    auto after = folder_->Files();
    // This count has to come before the look-up below: operator[] adds an empty entry for a
    // missing name, which would then pass for the empty file.
    EXPECT_EQ(after.count("ZELSETUP.INI"), 1u);
    EXPECT_EQ(after["ZELSETUP.INI"], "") << "start-up leaves the missing setup file empty";
    // The file was not there when before_ was taken, so it has to go before the two listings can
    // be equal.
    after.erase("ZELSETUP.INI");
    EXPECT_EQ(after, *before_);
}

// ---- the data file states --------------------------------------------------------------------

TEST(CatalogueDataFiles, MissingLibraryLeavesNoFileAndEveryPageSaysItCannotBeOpened) {
    RunFolder folder("no-library");
    folder.CopyDemoText();
    // The keys answer, in order, the missing-file notice, the failed cover, page 1, page 2 and the
    // order form, which makes the pages shots 2 to 4.
    const auto run = RunOrlave(folder, "x x PgDn Esc x");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // The notice in its pictures-only form.
    EXPECT_EQ(At(run, 1, 1, 1, 68),
              "A FILE IS MISSING FROM THE CURRENT DIRECTORY OR HAS BEEN CORRUPTED:-");
    EXPECT_TRUE(run.Shows(1, "of Orlave Microscopes & Equipment."));
    EXPECT_TRUE(run.Shows(1, "Press any key..."));
    // The library's own message stands for a pause of 2 seconds; the screen is then
    // cleared for the cover, whose failure shows at row 1, column 6.
    EXPECT_NE(run.Events().find("pause 36 ticks"), std::string::npos);
    EXPECT_EQ(At(run, 2, 1, 6, 29), "PROBLEM  OPENING page...page0");
    EXPECT_EQ(PixelAt(run.Picture(2), 24, 300), 15) << "the frame about the cover";
    EXPECT_EQ(At(run, 3, 1, 6, 29), "PROBLEM  OPENING page...page1");
    EXPECT_EQ(At(run, 4, 1, 6, 29), "PROBLEM  OPENING page...page2");
    auto files = folder.Files();
    files.erase("ZELSETUP.INI");
    // A count of one also shows that trying to open the library did not create an empty
    // ORLAVE.QPL.
    EXPECT_EQ(files.size(), 1u) << "only ORLAVE.CAT is left";
    EXPECT_EQ(files.count("ORLAVE.CAT"), 1u);
}

TEST(CatalogueDataFiles, MissingTextGivesPicturesOnlyAndTheNoTextMessageOnADigit) {
    RunFolder folder("no-text");
    folder.CopyDemoLibrary();
    // 1 notice, 2 cover, 3 page 1, 4 page 2, 5 no-text message, 6 page 2 again, 7 form.
    const auto run = RunOrlave(folder, "x x PgDn 3 x Esc x");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(run.Shows(1, "You will not be able to see written details of the catalogue until"));
    EXPECT_EQ(At(run, 5, 1, 1, 72),
              "The text file ORLAVE.CAT is incomplete or missing - therefore no text is");
    EXPECT_EQ(At(run, 5, 7, 1, 36), "Press any key to return to page 1...");
    EXPECT_EQ(run.Picture(6).pixels, RenderDemoPage("page2", folder).pixels)
        << "the key brings page 2 back";
    auto files = folder.Files();
    // Both spellings are looked for because a case-sensitive file system treats them as two files.
    EXPECT_EQ(files.count("ORLAVE.CAT"), 0u);
    EXPECT_EQ(files.count("orlave.cat"), 0u);
}

struct TextLengthCase {
    // Used in the folder's name and as the test's name, for which GoogleTest takes letters, digits
    // and underscores without blanks, and no name twice.
    const char *name;
    int lines;
    int extraBytes;
    bool accepted;
};

// GoogleTest finds this by the argument's type and prints the name in its messages instead of the
// bytes of the struct.
void PrintTo(const TextLengthCase &c, std::ostream *out) {
    *out << c.name;
}

class CatalogueTextLength : public ::testing::TestWithParam<TextLengthCase> {};

TEST_P(CatalogueTextLength, NeedsThreeHundredAndFourWholeLines) {
    const auto &c = GetParam();
    RunFolder folder(std::string("length-") + c.name);
    folder.CopyDemoLibrary();
    folder.WriteFile("ORLAVE.CAT", NumberedText(c.lines, c.extraBytes));
    const auto run = RunOrlave(folder, "x");
    // The single key answers the first screen, the introduction or the missing-file notice, and
    // the program then waits for a second key that the script does not have. Status 3 is therefore
    // expected for accepted and refused files alike.
    EXPECT_EQ(run.exitStatus, 3) << "the script runs out while the program waits";
    if (c.accepted) {
        EXPECT_TRUE(run.Shows(1, "ORLAVE EQUIPMENT: QUALITY INSTRUMENTS"));
        EXPECT_EQ(run.Events().find("bell"), std::string::npos);
    } else {
        EXPECT_TRUE(run.Shows(1, "You will not be able to see written details"));
        const std::string events = run.Events();
        EXPECT_NE(events.find("pause 55 ticks"), std::string::npos) << "the short-file notice";
        EXPECT_EQ(CountOf(events, "bell"), 2) << events;
    }
    // A file that is too short is refused but kept byte for byte, unlike an empty one, which is
    // removed.
    EXPECT_EQ(folder.Files()["ORLAVE.CAT"], NumberedText(c.lines, c.extraBytes));
}

// The first two rows are one byte apart, on either side of the limit of 304 * 73 = 22,192 bytes.
// The single byte is the smallest file that counts as short and not as empty, and 60,000 lines,
// 4,380,000 bytes, show that a longer file is taken.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueTextLength,
    ::testing::Values(TextLengthCase{"303_lines_and_72_bytes", 303, 72, false}, // 22,191 bytes
                      TextLengthCase{"304_lines", 304, 0, true},                // 22,192 bytes
                      TextLengthCase{"one_byte", 0, 1, false},
                      TextLengthCase{"several_megabytes", 60000, 0, true}),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST(CatalogueDataFiles, ShortTextFileGivesItsNoticeBeforeTheMissingFileNotice) {
    RunFolder folder("short-notice");
    folder.CopyDemoLibrary();
    folder.WriteFile("ORLAVE.CAT", NumberedText(303, 72));
    const auto run = RunOrlave(folder, "x");
    const std::string events = run.Events();
    // The short-file notice is on screen during its pause only; the text grid of the next
    // shot holds the missing-file notice drawn over it.
    EXPECT_LT(events.find("pause 55 ticks"), events.find("shot 0001"));
    // Shot 1 is the missing-file notice, which comes before the cover. That is what ties the pause
    // found above to the short-file notice, as the cover's own pause is logged with the same 55
    // ticks.
    EXPECT_TRUE(run.Shows(1, "PLEASE COPY THE 2 FILES:   ORLAVE.QPL & ORLAVE.CAT"));
}

TEST(CatalogueDataFiles, EmptyTextFileIsTakenAsMissingAndRemoved) {
    RunFolder folder("empty-text");
    folder.CopyDemoLibrary();
    folder.WriteFile("ORLAVE.CAT", "");
    const auto run = RunOrlave(folder, "x");
    EXPECT_TRUE(run.Shows(1, "You will not be able to see written details"));
    // The empty file must be gone after the run. A short file with bytes in it stays, as the
    // length cases check.
    EXPECT_EQ(folder.Files().count("ORLAVE.CAT"), 0u);
}

TEST(CatalogueDataFiles, TextFileThatCannotBeOpenedGoesStraightToTheOrderForm) {
    RunFolder folder("open-failed");
    folder.CopyDemoLibrary();
    // A folder where the text file should be cannot be opened as a file, also by root.
    std::filesystem::create_directory(folder.Path() / "ORLAVE.CAT");
    // Two keys are enough for the whole run: one for the notice and one for the order form.
    const auto run = RunOrlave(folder, "x x");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(run.Shows(1, "A FILE IS MISSING FROM THE CURRENT DIRECTORY"));
    // This sentence belongs to the notice's pictures-only form. Its absence shows that the program
    // took the file as one it failed to open and not as a missing one.
    EXPECT_FALSE(run.Shows(1, "You will not be able to see written details"));
    EXPECT_EQ(run.Text(2).size(), 25u) << "the order form, in text mode";
    EXPECT_TRUE(run.Shows(2, "  {Press any other key to clear}"));
    // The cover would log a pause of 55 ticks, so a log without any pause shows that not even the
    // cover came up.
    EXPECT_EQ(run.Events().find("pause"), std::string::npos) << "no page was shown";
}

// ---- the parcel buffer that cannot be had ----------------------------------------------------

// 32 KB of DOS memory hold the parcel buffer exactly; 31 leave it no room, so the cover's
// page is the first to fail, with or without the library.
struct NoParcelBufferCase {
    const char *name;
    bool libraryPresent;
    const char *keys;
    int messageShot; // the shot taken while the message waits for its key
};

void PrintTo(const NoParcelBufferCase &c, std::ostream *out) {
    *out << c.name;
}

class CatalogueWithoutParcelBuffer : public ::testing::TestWithParam<NoParcelBufferCase> {};

TEST_P(CatalogueWithoutParcelBuffer, KeepsTheMessageUntilAKeySaysItOnStandardErrorAndFails) {
    const auto &c = GetParam();
    RunFolder folder(std::string("no-parcel-buffer-") + c.name);
    if (c.libraryPresent)
        folder.CopyDemoLibrary();
    folder.CopyDemoText();
    const auto run = RunOrlave(folder, c.keys, {}, {"--dos-memory", "31"});
    const std::string message = "Unable to allocate .QPX parcel buffer";
    EXPECT_EQ(run.exitStatus, 7) << run.standardError;
    EXPECT_NE(run.standardError.find(message + "\n"), std::string::npos) << run.standardError;
    // An assertion that stops the test, since the checks below read the shots by number. With the
    // message at shot 1 there must be 2 shots, at shot 2 there must be 3.
    ASSERT_EQ(run.ShotCount(), c.messageShot + 1) << "the message's key, then the end";
    // The message has 37 characters; the 38th cell must be blank, so nothing follows it directly.
    EXPECT_EQ(At(run, c.messageShot, 1, 1, 38), message + " ");
    // On the cleared screen the message alone is drawn: no cover, no frame.
    const auto screen = run.Picture(c.messageShot);
    int lit = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // The top 16 pixel lines are text row 1, where lit pixels are counted; everything
            // below must be 0. ASSERT ends the test at the first stray pixel, where EXPECT could
            // report up to 640 * 464 failures.
            if (y >= 16)
                ASSERT_EQ(PixelAt(screen, x, y), 0) << "at " << x << "," << y;
            else
                lit += PixelAt(screen, x, y) != 0;
        }
    EXPECT_GT(lit, 100) << "the message on the top row";
    const std::string events = run.Events();
    // The shot's number is padded to four digits by hand, 1 becoming \"shot 0001\". rfind takes
    // the last x in the log, the one that answers the message, because the case without the
    // library types an earlier x at its notice.
    EXPECT_LT(events.find("shot " + std::string(4 - std::to_string(c.messageShot).size(), '0') +
                          std::to_string(c.messageShot)),
              events.rfind("key x"))
        << "the key was awaited with the message on screen\n"
        << events;
    for (int shot = 1; shot <= run.ShotCount(); ++shot)
        EXPECT_FALSE(run.Shows(shot, "{Press any other key to clear}")) << "no order form";
}

// Each script has as many keys as messageShot says, so its last key is the one the message waits
// for.
INSTANTIATE_TEST_SUITE_P(Table, CatalogueWithoutParcelBuffer,
                         ::testing::Values(NoParcelBufferCase{"at_the_cover", true, "x", 1},
                                           // The missing-file notice and its key first, then the
                                           // library's own message and its pause.
                                           NoParcelBufferCase{"without_the_library", false, "x x",
                                                              2}),
                         [](const auto &instance) { return std::string(instance.param.name); });

TEST(CatalogueDosMemory, ThirtyTwoKilobytesHoldTheParcelBuffer) {
    RunFolder folder("dos-memory-32");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    // One kilobyte more than in the failing cases above. The keys lead through the introduction,
    // page 1 and page 2 to the order form, so page 2 is shot 3 and the form shot 4.
    const auto run = RunOrlave(folder, "x PgDn Esc x", {}, {"--dos-memory", "32"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(At(run, 3, 15, 32, 13), " Page:  2    ");
    EXPECT_TRUE(run.Shows(4, "  {Press any other key to clear}"));
}

// ---- the setup file and the hand-over --------------------------------------------------------

std::string SetupFile(const std::string &record1, size_t length) {
    std::string bytes = record1;
    // Each record takes 36 bytes; blanks fill a shorter text and a longer one would be cut.
    bytes.resize(36, ' ');
    bytes += std::string(36, ' ');
    bytes += std::string(36, ' ');
    // The three records make 108 bytes, which `length` cuts or extends with blanks: 107 takes the
    // last byte of record three, 143 adds 35 blanks after it.
    bytes.resize(length, ' ');
    return bytes;
}

// A menu program that writes down that it ran, its arguments and whether DIRCMD reached it.
void WriteMenuProgram(const RunFolder &folder) {
    // ${DIRCMD-absent} prints \"absent\" if the variable is not set at all, while one set to
    // nothing would print nothing. The output goes to the current folder, so the test finds it in
    // the run folder's listing when the program was started there.
    folder.WriteFile("TRELAN2.EXE",
                     "#!/bin/sh\n"
                     "{ echo ran; echo \"args:$*\"; echo \"dircmd:${DIRCMD-absent}\"; }"
                     " > menu-ran.txt\n");
    ::chmod((folder.Path() / "TRELAN2.EXE").c_str(), 0755);
}

struct SetupCase {
    const char *name;
    std::string record1;
    size_t length;
    // Whether the menu program is expected to run after the catalogue ends.
    bool runsMenu;
};

void PrintTo(const SetupCase &c, std::ostream *out) {
    *out << c.name;
}

class CatalogueSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(CatalogueSetup, MenuProgramRunsOnlyWhenRecordOneSaysZelmenu) {
    const auto &c = GetParam();
    RunFolder folder(std::string("setup-") + c.name);
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    folder.WriteFile("ZELSETUP.INI", SetupFile(c.record1, c.length));
    WriteMenuProgram(folder);
    // Taken once the setup file and the menu program are written, so menu-ran.txt is the one
    // difference a run may make.
    const auto before = folder.Files();
    // DIRCMD is set for orlave on purpose: the menu program must still report it as absent, while
    // the arguments /a and x must reach it unchanged.
    const auto run = RunOrlave(folder, "x Esc x", {"DIRCMD=/w"}, {"/a", "x"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    auto after = folder.Files();
    EXPECT_EQ(after.count("menu-ran.txt") == 1, c.runsMenu);
    if (c.runsMenu) {
        EXPECT_EQ(after["menu-ran.txt"], "ran\nargs:/a x\ndircmd:absent\n");
        // Taken out after its check so that the remaining files can be compared with the listing
        // from before the run.
        after.erase("menu-ran.txt");
    }
    EXPECT_EQ(after, before) << "the setup file and the data files are left as they were";
}

// The lengths accepted, 108 and 143, hold three whole 36-byte records; 107 holds two and 144 holds
// four. The other rows show that ZELMENU must be in capitals but may stand anywhere in the record,
// even with letters directly after it.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueSetup,
    ::testing::Values(SetupCase{"zelmenu", "CALLEDFROM=ZELMENU", 108, true},
                      SetupCase{"zelmenu_143_bytes", "CALLEDFROM=ZELMENU", 143, true},
                      SetupCase{"zelmenu_107_bytes", "CALLEDFROM=ZELMENU", 107, false},
                      SetupCase{"zelmenu_144_bytes", "CALLEDFROM=ZELMENU", 144, false},
                      SetupCase{"lower_case", "CALLEDFROM=zelmenu", 108, false},
                      SetupCase{"inside_the_record", "  X=1 CALLER=ZELMENUX", 108, true},
                      SetupCase{"self", "CALLEDFROM=SELF", 108, false}),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST(CatalogueSetupFile, MissingSetupFileIsLeftEmptyAndTheNextRunUsesTheDefaults) {
    RunFolder folder("setup-missing");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    WriteMenuProgram(folder);
    // The first run finds no setup file and leaves an empty one; the second starts with that empty
    // file. Both must end normally without running the menu program, although it is there to be
    // run.
    for (int runNumber = 0; runNumber < 2; ++runNumber) {
        const auto run = RunOrlave(folder, "x Esc x");
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        auto files = folder.Files();
        // Counted first, because the look-up on the next line would itself add an empty entry for
        // a missing file.
        EXPECT_EQ(files.count("ZELSETUP.INI"), 1u);
        EXPECT_EQ(files["ZELSETUP.INI"], "");
        EXPECT_EQ(files.count("menu-ran.txt"), 0u);
    }
}

// Without a display, a window cannot open: both programs that open one say so and end with
// status 2. The window backend raises that as an exception inside the program that opens
// the window (the twin of a program linked whole), which must catch it rather than end in
// abort().
struct WindowlessCase {
    const char *name;
    const char *program;
    std::vector<std::string> arguments;
    // Defined inside the struct, it is still found by GoogleTest through the argument's type.
    friend void PrintTo(const WindowlessCase &c, std::ostream *out) { *out << c.name; }
};

class WithoutADisplay : public ::testing::TestWithParam<WindowlessCase> {};

TEST_P(WithoutADisplay, AWindowThatCannotOpenIsReportedWithStatusTwo) {
    RunFolder folder("no-display");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    // RunOrlave is not used because it passes --headless, which would keep orlave from opening a
    // window. The environment given here names no display.
    const auto outcome = test_support::ProgramRun(GetParam().program, GetParam().arguments)
                             .Environment({"PATH=/usr/bin:/bin", "HOME=" + folder.Path().string()})
                             .InFolder(folder.Path())
                             .Run();
    EXPECT_EQ(outcome.exitStatus, 2) << outcome.standardError;
    // The status alone could come from another failure, so the reason must be on standard error
    // too.
    EXPECT_NE(outcome.standardError.find("cannot open a display"), std::string::npos)
        << outcome.standardError;
}

// ORLAVE.QPL is a relative name, so the viewer depends on the test copying the library and
// starting the program in that folder.
INSTANTIATE_TEST_SUITE_P(Programs, WithoutADisplay,
                         ::testing::Values(WindowlessCase{"orlave", ORLAVE_BINARY, {"--mute"}},
                                           WindowlessCase{
                                               "qpx_view", QPX_BINARY, {"view", "ORLAVE.QPL"}}),
                         [](const auto &instance) { return std::string(instance.param.name); });

} // namespace
} // namespace catalogue_test
