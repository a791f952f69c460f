// The catalogue as a web page: `orlave --export DIR` run for real in a catalogue folder, and
// its pages compared with what the viewer itself shows headless.
#include "pc/frame.h"
#include "tests/catalogue/catalogue_run.h"
#include "viewer/export/export_files.h"
#include "viewer/export/web_export.h"
#include "viewer/export/web_player_export.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace web_test {
namespace {

using catalogue_test::RunFolder;
using catalogue_test::RunOrlave;
using catalogue_test::RunResult;
namespace fs = std::filesystem;
using viewer::kPlayerFiles;

// Each line of ORLAVE.CAT takes 73 bytes, 71 characters and CR LF, so line n starts at byte (n -
// 1) * 73. Lengths and offsets in the tests below rest on this.
constexpr int kLineBytes = 73;

using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

// Runs `orlave --export OUT` in `folder`.
RunResult Export(const RunFolder &folder, const RunFolder &out) {
    return RunOrlave(folder, "x", {}, {"--export", out.Path().string()});
}

// Line n (from 1) of a catalogue text, its first 70 characters.
std::string ShownLine(const std::string &text, int n) {
    return text.substr(static_cast<size_t>(n - 1) * kLineBytes, 70);
}

// A text of `lines` 73-byte lines whose line n begins "LINE n", ended by CR LF.
std::string NumberedText(int lines) {
    std::string text;
    for (int n = 1; n <= lines; ++n) {
        std::string line = "LINE " + std::to_string(n);
        line.resize(71, ' ');
        text += line + "\r\n";
    }
    return text;
}

// The monospace block that follows `marker` in the page (without its <pre> tags).
std::string BlockAfter(const std::string &html, const std::string &marker) {
    // Returns words in brackets when the marker or the block is not there, so the comparison that
    // uses them fails with a reason in its output instead of an exception. The first match of the
    // marker counts, and the block is the next one after it, even if that lies in a later section.
    const auto at = html.find(marker);
    if (at == std::string::npos)
        return "(no " + marker + ")";
    const auto open = html.find("<pre class=\"screen\">", at);
    const auto close = html.find("</pre>", open);
    if (open == std::string::npos || close == std::string::npos)
        return "(no block after " + marker + ")";
    const auto from = open + std::string_view("<pre class=\"screen\">").size();
    return html.substr(from, close - from);
}

std::vector<std::string> SplitLines(const std::string &block) {
    std::vector<std::string> lines;
    std::istringstream in(block);
    // getline drops the line feed, and one at the very end of the block adds no empty line; an
    // empty line elsewhere is kept and counts.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The page's text as the screen holds it: the four escapes of the export undone.
std::string Unescaped(std::string s) {
    constexpr std::pair<std::string_view, std::string_view> kEscapes[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    // The ampersand comes last: a text that shows &lt; is written &amp;lt;, and undoing &amp;
    // first would turn it into a plain <. The search goes on one place after the character just
    // put in, so an ampersand gained by a replacement does not start another.
    for (const auto &[escape, character] : kEscapes)
        for (size_t at = s.find(escape); at != std::string::npos; at = s.find(escape, at + 1))
            s.replace(at, escape.size(), character);
    return s;
}

std::string RightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// ---- the demo catalogue ----------------------------------------------------------------------

class DemoExport : public ::testing::Test {
protected:
    // The export runs once and the tests of the suite share its results, so a test must not change
    // folder_, out_ or the strings. before_ is copied after the catalogue is laid out and before
    // the export runs, so that a later difference can only come from the export.
    static void SetUpTestSuite() {
        folder_ = new RunFolder("web-demo");
        out_ = new RunFolder("web-demo-out");
        folder_->CopyDemoLibrary();
        folder_->CopyDemoText();
        before_ = new std::map<std::string, std::string>(folder_->Files());
        run_ = new RunResult(Export(*folder_, *out_));
        // A page that was not written reads as an empty string, and the searches for its parts
        // then fail.
        html_ = new std::string(ReadWholeFile(out_->Path() / "index.html"));
        text_ = new std::string(ReadWholeFile(folder_->Path() / "ORLAVE.CAT"));
    }
    static void TearDownTestSuite() {
        delete text_;
        delete html_;
        delete run_;
        delete before_;
        delete out_;
        delete folder_;
    }
    static RunFolder *folder_;
    static RunFolder *out_;
    static std::map<std::string, std::string> *before_;
    static RunResult *run_;
    static std::string *html_;
    static std::string *text_;
};
RunFolder *DemoExport::folder_ = nullptr;
RunFolder *DemoExport::out_ = nullptr;
std::map<std::string, std::string> *DemoExport::before_ = nullptr;
RunResult *DemoExport::run_ = nullptr;
std::string *DemoExport::html_ = nullptr;
std::string *DemoExport::text_ = nullptr;

TEST_F(DemoExport, EndsWithStatusZeroAndWritesThePageAndOnePictureAPage) {
    EXPECT_EQ(run_->exitStatus, 0) << run_->standardError;
    EXPECT_EQ(run_->standardError, "");
    for (const char *name : {"index.html", "page0.png", "page1.png", "page2.png"})
        EXPECT_TRUE(fs::exists(out_->Path() / name)) << name;
    for (const char *image : {"src=\"page0.png\"", "src=\"page1.png\"", "src=\"page2.png\""})
        EXPECT_NE(html_->find(image), std::string::npos) << image;
}

TEST_F(DemoExport, ChangesNothingInTheCatalogueFolder) {
    EXPECT_EQ(folder_->Files(), *before_);
}

TEST_F(DemoExport, PagesAreThePicturesTheViewerShows) {
    // Shot 4 is page 1 and shot 7 page 2, each drawn again after an item's details were
    // cleared, so without the page counter over it.
    RunFolder viewerFolder("web-demo-viewer");
    viewerFolder.CopyDemoLibrary();
    viewerFolder.CopyDemoText();
    // A shot is taken before each key, so shot n shows the screen that key n finds. Key 4 is PgDn
    // and finds page 1 after the x that cleared item 1; key 7 is Esc and finds page 2 in the same
    // way.
    const RunResult viewer = RunOrlave(viewerFolder, "x 1 x PgDn 1 x Esc x");
    ASSERT_EQ(viewer.exitStatus, 0) << viewer.standardError;
    for (const auto &[shot, page] : {std::pair{4, "page1.png"}, std::pair{7, "page2.png"}}) {
        const png::Image exported = test_support::ReadPngFile(out_->Path() / page);
        const png::Image shown = viewer.Picture(shot);
        EXPECT_EQ(exported.width, 640);
        EXPECT_EQ(exported.height, 480);
        // Compared inside EXPECT_TRUE, so that a difference is reported without printing the
        // pixels of both pictures.
        EXPECT_TRUE(exported.pixels == shown.pixels) << page;
        EXPECT_EQ(exported.palette, shown.palette) << page;
    }
}

TEST_F(DemoExport, CoverIsDrawnWithItsFrameAsTheViewerShowsIt) {
    // Without a text file the viewer leaves the cover on screen until a key: shot 2.
    RunFolder viewerFolder("web-demo-cover");
    viewerFolder.CopyDemoLibrary();
    const RunResult viewer = RunOrlave(viewerFolder, "x x Esc x");
    const png::Image exported = test_support::ReadPngFile(out_->Path() / "page0.png");
    const png::Image shown = viewer.Picture(2);
    EXPECT_TRUE(exported.pixels == shown.pixels);
    EXPECT_EQ(exported.palette, shown.palette);
}

TEST_F(DemoExport, PicturesUseTheGreyPalette) {
    const png::Image page = test_support::ReadPngFile(out_->Path() / "page1.png");
    ASSERT_GE(page.palette.size(), 16u);
    for (int attribute = 0; attribute < 16; ++attribute) {
        // Attribute 0 has intensity 4 and attribute 14 has 60; for attribute 15 the formula gives
        // 64, which min brings down to 63, the top of the six-bit range. ScaleIntensity then gives
        // the value that the picture's palette holds.
        const uint8_t level =
            pc::ScaleIntensity(static_cast<uint8_t>(std::min(4 * (attribute + 1), 63)));
        const std::array<uint8_t, 3> grey{level, level, level};
        EXPECT_EQ(page.palette[static_cast<size_t>(attribute)], grey) << attribute;
    }
}

TEST_F(DemoExport, EveryItemShowsTheFifteenLinesTheViewerPrints) {
    for (int page = 1; page <= 2; ++page)
        for (int item = 1; item <= 6; ++item) {
            // The number of the line before the item's block. Page 1, item 1 gives 96 + 16 - 96 =
            // 16, so its lines are 17 to 31; page 2, item 6 gives 192, so 193 to 207. The 16th
            // line of a block, 32 in the first case, is not shown.
            const int record = 96 * page + 16 * item - 96;
            const auto lines = SplitLines(BlockAfter(*html_, "id=\"page" + std::to_string(page) +
                                                                 "-item" + std::to_string(item)));
            ASSERT_EQ(lines.size(), 15u) << page << "/" << item;
            for (int k = 0; k < 15; ++k)
                EXPECT_EQ(Unescaped(lines[static_cast<size_t>(k)]),
                          ShownLine(*text_, record + 1 + k))
                    << "page " << page << " item " << item << " line " << record + 1 + k;
        }
}

TEST_F(DemoExport, IntroductionHoldsTheBannerAndLinesOneToFifteen) {
    const auto lines = SplitLines(BlockAfter(*html_, "id=\"introduction\""));
    ASSERT_EQ(lines.size(), 4u + 1u + 15u);
    EXPECT_EQ(lines[0], "ORLAVE EQUIPMENT: QUALITY INSTRUMENTS AT ECONOMIC PRICES");
    EXPECT_EQ(lines[3], "notice below then PRESS ANY KEY to view the catalogue...)");
    for (int n = 1; n <= 15; ++n)
        EXPECT_EQ(Unescaped(lines[static_cast<size_t>(4 + n)]), ShownLine(*text_, n))
            << "line " << n;
}

TEST_F(DemoExport, OrderFormIsTheTwentyThreeLinesTheViewerShows) {
    RunFolder viewerFolder("web-demo-order");
    viewerFolder.CopyDemoLibrary();
    viewerFolder.CopyDemoText();
    const RunResult viewer = RunOrlave(viewerFolder, "x Esc x");
    const auto shown = viewer.Text(3); // the order form, after one scroll: rows 1 to 23
    const auto lines = SplitLines(BlockAfter(*html_, "id=\"order-form\""));
    ASSERT_EQ(lines.size(), 23u);
    ASSERT_GE(shown.size(), 23u);
    for (size_t row = 0; row < 23; ++row) {
        // Spaces at the end of a row cannot be seen, and the page and the shot need not agree on
        // them; the rest must match character by character.
        EXPECT_EQ(RightTrimmed(Unescaped(lines[row])), RightTrimmed(shown[row]))
            << "row " << row + 1;
    }
}

TEST_F(DemoExport, NeedsNoScriptAndNothingFromTheNetwork) {
    EXPECT_EQ(html_->find("<script"), std::string::npos);
    EXPECT_EQ(html_->find("http:"), std::string::npos);
    EXPECT_EQ(html_->find("https:"), std::string::npos);
    // Text found here shows that the page was written; the three searches above would also succeed
    // on an empty one.
    EXPECT_NE(html_->find("<meta charset=\"utf-8\">"), std::string::npos);
}

#if ORLAVE_WEB_PLAYER_BUILT
TEST_F(DemoExport, WritesThePlayerBesideThePageWithTheCatalogueFiles) {
    for (const std::string_view name : kPlayerFiles)
        EXPECT_TRUE(fs::is_regular_file(out_->Path() / name)) << name;
    EXPECT_NE(html_->find("<a href=\"play.html\">"), std::string::npos);
    const std::string library = ReadWholeFile(folder_->Path() / "ORLAVE.QPL");
    EXPECT_TRUE(ReadWholeFile(out_->Path() / "ORLAVE.QPL") == library);
    EXPECT_TRUE(ReadWholeFile(out_->Path() / "ORLAVE.CAT") == *text_);
    // The same two files for a page opened from the disk, which may fetch nothing.
    EXPECT_TRUE(ReadWholeFile(out_->Path() / "catalogue.js") ==
                "orlavePlayerFile(\"ORLAVE.QPL\", \"" + viewer::Base64(library) + "\");\n" +
                    "orlavePlayerFile(\"ORLAVE.CAT\", \"" + viewer::Base64(*text_) + "\");\n");
}

TEST(WebPlayerExport, LeavesAMissingTextFileMissingSoThatThePlayerSaysSo) {
    RunFolder folder("web-player-no-text");
    RunFolder out("web-player-no-text-out");
    folder.CopyDemoLibrary();
    const RunResult run = Export(folder, out);
    // Status 1 is for an export that was written but lacks something. Status 0 would hide the gap,
    // and 2 is what the tests below expect from an export that was refused or failed.
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    EXPECT_TRUE(fs::exists(out.Path() / "play.html"));
    EXPECT_TRUE(fs::exists(out.Path() / "ORLAVE.QPL"));
    EXPECT_FALSE(fs::exists(out.Path() / "ORLAVE.CAT"));
    const std::string script = ReadWholeFile(out.Path() / "catalogue.js");
    EXPECT_NE(script.find("\"ORLAVE.QPL\""), std::string::npos);
    // Searched without quotes, so that any mention of the name fails, not only an entry for it.
    EXPECT_EQ(script.find("ORLAVE.CAT"), std::string::npos);
}

// An export over an earlier one that fails keeps the earlier one whole, also the copy of a
// text file the catalogue no longer has; one that succeeds removes that copy.
TEST(WebPlayerExport, FailedExportOverAnEarlierOneKeepsItsTextFileCopy) {
    RunFolder folder("web-player-again");
    RunFolder out("web-player-again-out");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    ASSERT_EQ(Export(folder, out).exitStatus, 0);
    const std::string text = ReadWholeFile(out.Path() / "ORLAVE.CAT");
    fs::remove(folder.Path() / "ORLAVE.CAT");

    // index.html, renamed into place last, cannot replace a folder.
    fs::remove(out.Path() / "index.html");
    fs::create_directory(out.Path() / "index.html");
    const RunResult failed = Export(folder, out);
    EXPECT_EQ(failed.exitStatus, 2) << failed.standardError;
    // The new export has no such file, yet the copy is still there: removing it before the failure
    // would leave the earlier page without its text.
    EXPECT_EQ(ReadWholeFile(out.Path() / "ORLAVE.CAT"), text);

    fs::remove(out.Path() / "index.html");
    const RunResult again = Export(folder, out);
    EXPECT_EQ(again.exitStatus, 1) << again.standardError;
    EXPECT_FALSE(fs::exists(out.Path() / "ORLAVE.CAT"));
}
#endif

// A file that the export cannot read for the player leaves the page without the player: the
// export goes on, says which file, ends with status 1, and index.html offers no player.
TEST(WebPlayerExport, AFileThatCannotBeReadLeavesThePageWithoutThePlayer) {
    const struct {
        const char *what;
        bool inPlayer; // else the catalogue's text file
        // Part of the error output, cut before the player folder's path, which differs from run to
        // run.
        const char *said;
    } cases[] = {
        {"a file of the player", true, "orlave: cannot read the web player's player.js in "},
        {"the text file", false, "orlave: cannot read ./ORLAVE.CAT for the web player\n"},
    };
    for (const auto &c : cases) {
        RunFolder folder("web-player-unreadable");
        RunFolder player("web-player-unreadable-player");
        RunFolder out("web-player-unreadable-out");
        folder.CopyDemoLibrary();
        folder.CopyDemoText();
        for (const std::string_view name : kPlayerFiles)
            test_support::WriteWholeFile(player.Path() / name, name);
        if (const auto why = test_support::WhyUserCannotReach(
                test_support::kNobody, {folder.Path(), player.Path(), out.Path()}))
            GTEST_SKIP() << *why;
        // As root the test makes these folders for itself but runs the program as nobody, who
        // needs to read, enter and write them.
        for (const fs::path &path : {folder.Path(), player.Path(), out.Path()})
            fs::permissions(path, fs::perms::all);
        // Without a read bit the file cannot be opened for reading by its owner, and the user
        // nobody, who is not the owner when the test runs as root, has no right to it at all. Root
        // would read it in spite of the bits, hence the change of user.
        fs::permissions(c.inPlayer ? player.Path() / "player.js" : folder.Path() / "ORLAVE.CAT",
                        fs::perms::owner_write);
        const auto run =
            test_support::ProgramRun(ORLAVE_BINARY, {"--export", out.Path().string()})
                .Environment({"PATH=/usr/bin:/bin", "ORLAVE_WEB_PLAYER=" + player.Path().string()})
                .InFolder(folder.Path())
                .AsUserWhenRoot(test_support::kNobody)
                .Run();
        EXPECT_EQ(run.exitStatus, 1) << c.what << ": " << run.standardError;
        EXPECT_NE(run.standardError.find(c.said), std::string::npos)
            << c.what << ": " << run.standardError;
        const std::string html = ReadWholeFile(out.Path() / "index.html");
        // This link shows that the page was written with its links, so the player's link below is
        // absent for its own reason and not because the page is empty.
        EXPECT_NE(html.find("<a href=\"#order-form\">"), std::string::npos) << c.what;
        EXPECT_EQ(html.find("<a href=\"play.html\">"), std::string::npos) << c.what;
    }
}

TEST(Base64, EncodesTheStandardsExamples) {
    // One or two bytes left over after groups of three give two or one padding signs; none left
    // over gives none. In the last case FF 00 FE splits into the six-bit values 63, 48, 3 and 62,
    // that is / w D +, which reaches both signs beyond letters and digits. Its length is given
    // because a zero byte would end a plain C string.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\xFF\x00\xFE", 3), "/wD+"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(viewer::Base64(bytes), text) << bytes;
}

// ---- the data file checks ---------------------------------------------------------------------

enum class Library { Demo, Absent, Empty, Garbage, Folder };
// Lines303AndAPart is one byte short of 304 lines, and 304 is the least that counts as usable.
enum class Text { Demo, Absent, Empty, Lines303AndAPart, Lines304, Folder };

struct DataFileCase {
    const char *name;
    Library library;
    Text text;
    int status;
    bool pictures;      // page images written
    bool details;       // item details written
    bool pages;         // page sections at all (not when a data file cannot be read)
    const char *notice; // words of the notice on the page; empty: no notice
};

class DataFileChecks : public ::testing::TestWithParam<DataFileCase> {};

// Lays out the two files, exports, and then compares the status, the pictures, the parts of the
// page and the error output with the case. The folder's files are taken before and after, since
// the export must not create or alter one, such as an absent data file.
TEST_P(DataFileChecks, GiveThePagesTheViewerWouldAndSaySoWithoutTouchingTheFolder) {
    const DataFileCase &c = GetParam();
    RunFolder folder(std::string("web-files-") + c.name);
    RunFolder out(std::string("web-files-out-") + c.name);
    switch (c.library) {
    case Library::Demo:
        folder.CopyDemoLibrary();
        break;
    case Library::Absent:
        break;
    case Library::Empty:
        folder.WriteFile("ORLAVE.QPL", "");
        break;
    case Library::Garbage:
        // Not empty, so it passes for present; the damage shows when a page is opened.
        folder.WriteFile("ORLAVE.QPL", std::string(700, '\xFF'));
        break;
    case Library::Folder:
        // A folder under the file's name is there but cannot be read as a file, whoever runs the
        // test.
        fs::create_directory(folder.Path() / "ORLAVE.QPL");
        break;
    }
    switch (c.text) {
    case Text::Demo:
        folder.CopyDemoText();
        break;
    case Text::Absent:
        break;
    case Text::Empty:
        folder.WriteFile("ORLAVE.CAT", "");
        break;
    case Text::Lines303AndAPart:
        // 304 * 73 - 1 = 22191 bytes: just the last line feed is gone, which leaves 303 whole
        // lines.
        folder.WriteFile("ORLAVE.CAT", NumberedText(304).substr(0, 304 * kLineBytes - 1));
        break;
    case Text::Lines304:
        folder.WriteFile("ORLAVE.CAT", NumberedText(304));
        break;
    case Text::Folder:
        fs::create_directory(folder.Path() / "ORLAVE.CAT");
        break;
    }
    const auto before = folder.Files();
    const RunResult run = Export(folder, out);
    const std::string html = ReadWholeFile(out.Path() / "index.html");

    EXPECT_EQ(run.exitStatus, c.status) << run.standardError;
    EXPECT_EQ(folder.Files(), before) << "the catalogue folder changed";
    EXPECT_EQ(fs::exists(out.Path() / "page1.png"), c.pictures);
    EXPECT_EQ(html.find("<img") != std::string::npos, c.pictures);
    EXPECT_EQ(html.find("id=\"page1-item1\"") != std::string::npos, c.details);
    // With its closing quote the marker matches the page's section and not the items, whose ids go
    // on after the number.
    EXPECT_EQ(html.find("id=\"page2\"") != std::string::npos, c.pages);
    // Expected whatever the data files are like. It also shows that index.html was written, as an
    // absent page would read as an empty string.
    EXPECT_NE(html.find("id=\"order-form\""), std::string::npos);
    // The first character tells whether the case has a notice. The same words must be on the page
    // and on the error output.
    if (*c.notice) {
        EXPECT_NE(html.find(c.notice), std::string::npos) << html.substr(0, 2000);
        EXPECT_NE(run.standardError.find(c.notice), std::string::npos) << run.standardError;
    } else {
        EXPECT_EQ(html.find("class=\"notice\""), std::string::npos);
    }
    if (c.pages && !c.pictures) {
        EXPECT_NE(html.find("PROBLEM  OPENING page...page1"), std::string::npos);
    }
}

// The two files are judged apart: a damaged library costs the pictures and keeps the details, a
// text one byte too short costs the details and keeps the pictures.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileChecks,
    ::testing::Values(
        DataFileCase{"TextAbsent", Library::Demo, Text::Absent, 1, true, false, true,
                     "ORLAVE.CAT is missing or empty"},
        DataFileCase{"TextEmpty", Library::Demo, Text::Empty, 1, true, false, true,
                     "ORLAVE.CAT is missing or empty"},
        DataFileCase{"Text303WholeLines", Library::Demo, Text::Lines303AndAPart, 1, true, false,
                     true, "has 303 whole lines"},
        DataFileCase{"Text304WholeLines", Library::Demo, Text::Lines304, 0, true, true, true, ""},
        DataFileCase{"TextCannotBeRead", Library::Demo, Text::Folder, 1, false, false, false,
                     "ORLAVE.CAT cannot be read"},
        // A library of length 0 is missing, and then the text is not looked at either.
        DataFileCase{"LibraryEmpty", Library::Empty, Text::Demo, 1, false, false, true,
                     "ORLAVE.QPL is missing or empty"},
        DataFileCase{"LibraryAbsent", Library::Absent, Text::Demo, 1, false, false, true,
                     "ORLAVE.QPL is missing or empty"},
        DataFileCase{"LibraryCannotBeRead", Library::Folder, Text::Demo, 1, false, false, false,
                     "ORLAVE.QPL cannot be read"},
        DataFileCase{"LibraryDamaged", Library::Garbage, Text::Demo, 1, false, true, true,
                     "PROBLEM  OPENING page...page1"}),
    [](const auto &instance) { return std::string(instance.param.name); });

// A text file that opens only for writing passes the catalogue's data file test, and the
// catalogue stops with "Device I/O error" when it reads the details; the export judges it
// the same way: the pages, without details, and a notice that says why.
TEST(WebExportText, WriteOnlyTextFileIsJudgedAsTheCatalogueJudgesIt) {
    RunFolder folder("web-write-only");
    RunFolder out("web-write-only-out");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    if (const auto why =
            test_support::WhyUserCannotReach(test_support::kNobody, {folder.Path(), out.Path()}))
        GTEST_SKIP() << *why;
    for (const fs::path &path : {folder.Path(), out.Path()})
        fs::permissions(path, fs::perms::all);
    // Write rights for everybody, so the file opens for writing also for the user nobody, while
    // only root could read it.
    fs::permissions(folder.Path() / "ORLAVE.CAT",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
    // Both runs have the same user, folder and environment, so that the viewer and the export meet
    // the same file in the same way. The player's folder does not exist, which keeps the player
    // out of the comparison.
    const auto run = [&](std::vector<std::string> arguments) {
        return test_support::ProgramRun(ORLAVE_BINARY, std::move(arguments))
            .Environment({"PATH=/usr/bin:/bin", "ORLAVE_WEB_PLAYER=/nonexistent"})
            .InFolder(folder.Path())
            .AsUserWhenRoot(test_support::kNobody)
            .Run();
    };
    const auto catalogue = run({"--headless", "--mute", "--keys", "x"});
    EXPECT_NE(catalogue.standardError.find("Device I/O error"), std::string::npos)
        << catalogue.standardError;

    const auto exported = run({"--export", out.Path().string()});
    EXPECT_EQ(exported.exitStatus, 1) << exported.standardError;
    EXPECT_NE(exported.standardError.find("ORLAVE.CAT opens but cannot be read"), std::string::npos)
        << exported.standardError;
    const std::string html = ReadWholeFile(out.Path() / "index.html");
    EXPECT_NE(html.find("<img class=\"page\" src=\"page1.png\""), std::string::npos);
    EXPECT_EQ(html.find("id=\"page1-item1\""), std::string::npos);
}

TEST(WebExportText, ShowsSeventyCharactersOfFifteenLinesAsEscapedUtf8) {
    RunFolder folder("web-text");
    RunFolder out("web-text-out");
    folder.CopyDemoLibrary();
    std::string text = NumberedText(304);
    // Overwrites exactly 73 bytes, so the lines after it keep their places. The padding also takes
    // the place of CR LF, and bytes past 73 are cut off.
    auto setLine = [&](int n, const std::string &bytes) {
        std::string line = bytes;
        line.resize(73, ' ');
        text.replace(static_cast<size_t>(n - 1) * kLineBytes, kLineBytes, line);
    };
    // Line 17 is the first of page 1, item 1; its bytes 71 to 73 are never shown, nor is
    // line 32, the 16th of the block.
    setLine(17, std::string("<b>Price \x9C") + "5 & \x01\xDB" + std::string(53, '.') + "TAIL");
    setLine(32, "NEVER SHOWN");
    folder.WriteFile("ORLAVE.CAT", text);
    const RunResult run = Export(folder, out);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    const std::string html = ReadWholeFile(out.Path() / "index.html");
    const auto lines = SplitLines(BlockAfter(html, "id=\"page1-item1\""));
    ASSERT_EQ(lines.size(), 15u);
    // 3 + 6 + 1 + 4 + 2 characters and 53 dots make 69, so the T of TAIL is the 70th and last
    // shown. Bytes 9C, 01 and DB come out as the pound sign, the face and the full block; the
    // limit counts characters of the text and not bytes of the longer escaped form.
    EXPECT_EQ(lines[0], "&lt;b&gt;Price \u00A35 &amp; \u263A\u2588" + std::string(53, '.') + "T");
    EXPECT_EQ(lines[14].substr(0, 8), "LINE 31 ");
    // Bytes 71 to 73 are AIL, so finding them anywhere means that the cut came too late.
    EXPECT_EQ(html.find("AIL"), std::string::npos);
    EXPECT_EQ(html.find("NEVER SHOWN"), std::string::npos);
}

TEST(WebExportFolders, ReadOnlyCatalogueFilesAreExportedWhole) {
    // The picture library opens its file for writing too; a catalogue the user may only
    // read must still be exported.
    RunFolder folder("web-readonly");
    RunFolder out("web-readonly-out");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    for (const char *name : {"ORLAVE.QPL", "ORLAVE.CAT"})
        fs::permissions(folder.Path() / name, fs::perms::owner_read | fs::perms::group_read);
    const RunResult run = Export(folder, out);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(fs::exists(out.Path() / "page2.png"));
}

TEST(WebExportFolders, RefusesToWriteIntoTheCatalogueFolder) {
    RunFolder folder("web-same");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    const auto before = folder.Files();
    // The program runs in the catalogue folder, so the dot is that folder. This is also the form
    // of the option with an equals sign.
    const RunResult run = RunOrlave(folder, "x", {}, {"--export=."});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.standardError.find("folder of its own"), std::string::npos) << run.standardError;
    EXPECT_EQ(folder.Files(), before);
}

TEST(WebExportFolders, MakesTheOutputFolderWithItsParents) {
    RunFolder folder("web-parents");
    RunFolder out("web-parents-out");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    const fs::path deep = out.Path() / "a" / "b";
    const RunResult run = RunOrlave(folder, "x", {}, {"--export", deep.string()});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(fs::exists(deep / "index.html"));
}

// ---- the output folder: the export's own files, and no others ------------------------------

using Files = std::map<std::string, std::string>;

// Every entry under `folder`, by its path relative to it: a file with its bytes, a link as
// "-> TARGET", a folder as "/".
Files TreeOf(const fs::path &folder) {
    Files tree;
    for (auto entry = fs::recursive_directory_iterator(folder);
         entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = fs::relative(entry->path(), folder).string();
        // The link test comes first, because is_directory follows links and would take a link to a
        // folder for the folder. The iterator does not go into linked folders, so nothing beyond a
        // link is listed.
        if (entry->is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry->path()).string();
        else if (entry->is_directory())
            tree[name] = "/";
        else
            tree[name] = ReadWholeFile(entry->path());
    }
    return tree;
}

// The names on a folder's list of its export's files.
std::vector<std::string> ListedIn(const fs::path &folder) {
    std::vector<std::string> names;
    // Lines that begin with # are remarks in the list. The rest keep their order, which is the
    // order in which the files were added.
    for (const std::string &line : SplitLines(ReadWholeFile(folder / viewer::kExportListName)))
        if (!line.starts_with("#"))
            names.push_back(line);
    return names;
}

// An export of the files `names` into `folder`, each holding "BYTES NAME", staged and
// committed as the export does it.
host::Result<void> ExportFiles(const fs::path &folder, const std::vector<std::string> &names,
                               const std::string &bytes = "new") {
    // Open judges the folder, Add takes the files one at a time and Commit puts them in place. The
    // first failure ends the export and its message goes back to the test; files added before it
    // are not committed.
    auto output = viewer::ExportOutput::Open(folder);
    if (!output)
        return host::Result<void>::Failure(output.Error());
    for (const std::string &name : names)
        if (auto added = output->Add(name, bytes + " " + name); !added)
            return added;
    return output->Commit();
}

TEST(ExportFolder, ANewOrEmptyFolderTakesTheExportAndAListOfItsFiles) {
    RunFolder out("web-folder-new");
    // The outer folder has to come first. TreeOf goes down into subfolders, so after an export
    // into new/deeper the outer tree would hold more than the three files expected. The second
    // folder does not exist beforehand and is made with its parent.
    for (const fs::path &folder : {out.Path(), out.Path() / "new" / "deeper"}) {
        ASSERT_TRUE(ExportFiles(folder, {"page0.png", "index.html"})) << folder;
        // The list's own bytes are read from the folder, so this checks that it is there and that
        // nothing else is; its names are checked below.
        EXPECT_EQ(TreeOf(folder),
                  (Files{{".orlave-export", ReadWholeFile(folder / ".orlave-export")},
                         {"index.html", "new index.html"},
                         {"page0.png", "new page0.png"}}));
        EXPECT_EQ(ListedIn(folder), (std::vector<std::string>{"page0.png", "index.html"}));
    }
}

TEST(ExportFolder, AnEarlierExportIsReplacedAndWhatItNoLongerHasIsRemoved) {
    RunFolder out("web-folder-again");
    ASSERT_TRUE(ExportFiles(out.Path(), {"ORLAVE.CAT", "page0.png", "index.html"}, "old"));
    // The user's own things beside the export stay.
    out.WriteFile("notes.txt", "mine");
    fs::create_directory(out.Path() / "mine");
    ASSERT_TRUE(ExportFiles(out.Path(), {"page0.png", "index.html"}));
    const Files tree = TreeOf(out.Path());
    EXPECT_FALSE(tree.contains("ORLAVE.CAT"));
    EXPECT_EQ(tree.at("page0.png"), "new page0.png");
    EXPECT_EQ(tree.at("index.html"), "new index.html");
    EXPECT_EQ(tree.at("notes.txt"), "mine");
    EXPECT_EQ(tree.at("mine"), "/");
    EXPECT_EQ(ListedIn(out.Path()), (std::vector<std::string>{"page0.png", "index.html"}));
}

// A folder that holds anything but no list of an export is not the export's: refused, and
// left exactly as it was, whatever it holds.
TEST(ExportFolder, AFolderWithFilesButNoListIsRefusedAndLeftAsItWas) {
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files; // "" as bytes: a folder
    } cases[] = {
        {"a file of the user's", {{"notes.txt", "mine"}}},
        {"another catalogue", {{"ORLAVE.QPL", "QPL"}, {"ORLAVE.CAT", "CAT"}}},
        {"a page of the name the export writes", {{"index.html", "<p>mine</p>"}}},
        {"a folder", {{"sub", ""}}},
        {"a hidden file", {{".profile", "x"}}},
    };
    for (const auto &c : cases) {
        RunFolder out("web-folder-foreign");
        for (const auto &[name, bytes] : c.files) {
            if (bytes.empty())
                fs::create_directory(out.Path() / name);
            else
                out.WriteFile(name, bytes);
        }
        const Files before = TreeOf(out.Path());
        const auto exported = ExportFiles(out.Path(), {"page0.png", "index.html"});
        ASSERT_FALSE(exported) << c.what;
        EXPECT_NE(exported.Error().find("holds files but no .orlave-export"), std::string::npos)
            << exported.Error();
        // The whole tree is compared, so a staged file or a list left behind would show as well.
        EXPECT_EQ(TreeOf(out.Path()), before) << c.what;
    }
}

// A list that is not a plain file of the user's (or root's) is no list of the export's.
TEST(ExportFolder, AListThatIsALinkOrAnotherUsersIsRefused) {
    RunFolder out("web-folder-list");
    RunFolder elsewhere("web-folder-list-elsewhere");
    // Makes a genuine list, so the link is refused for being a link and not for what it leads to.
    ASSERT_TRUE(ExportFiles(elsewhere.Path(), {"index.html"}));
    fs::create_symlink(elsewhere.Path() / ".orlave-export", out.Path() / ".orlave-export");
    out.WriteFile("index.html", "mine");
    const auto linked = ExportFiles(out.Path(), {"index.html"});
    EXPECT_NE(linked.Error().find(".orlave-export is not a regular file"), std::string::npos)
        << linked.Error();
    // The list behind the link names index.html, so an export that believed it would have replaced
    // this file.
    EXPECT_EQ(ReadWholeFile(out.Path() / "index.html"), "mine");

    if (::getuid() != 0)
        GTEST_SKIP() << "giving the list to another user needs root";
    // The link has to go first, or the write below would pass through it and change the list in
    // `elsewhere`.
    fs::remove(out.Path() / ".orlave-export");
    out.WriteFile(".orlave-export", "index.html\n");
    ASSERT_EQ(::chown((out.Path() / ".orlave-export").c_str(), test_support::kNobody,
                      test_support::kNobody),
              0);
    const auto foreign = ExportFiles(out.Path(), {"index.html"});
    EXPECT_NE(foreign.Error().find("belongs to another user"), std::string::npos)
        << foreign.Error();
    EXPECT_EQ(ReadWholeFile(out.Path() / "index.html"), "mine");
}

// Over an earlier export, a file of a name the export writes that the earlier one did not
// write (or that is now a link, or a folder) stops the export before anything is renamed.
TEST(ExportFolder, AFileTheEarlierExportDidNotWriteIsNeverReplaced) {
    RunFolder victims("web-folder-victims");
    const fs::path victim = victims.Path() / "victim";
    const struct {
        const char *what;
        std::function<void(const fs::path &)> change;
        const char *said;
    } cases[] = {
        {"a file of the user's",
         [](const fs::path &out) { WriteWholeFile(out / "page1.png", "mine"); },
         "no earlier export wrote it"},
        {"a listed file now a link",
         [&](const fs::path &out) {
             fs::remove(out / "page0.png");
             fs::create_symlink(victim, out / "page0.png");
         },
         "not a regular file"},
        {"a listed file now a folder",
         [](const fs::path &out) {
             fs::remove(out / "page0.png");
             fs::create_directory(out / "page0.png");
         },
         "not a regular file"},
    };
    for (const auto &c : cases) {
        RunFolder out("web-folder-replace");
        // Written anew for each case. If the export wrote through the link, the bytes here would
        // change.
        WriteWholeFile(victim, "victim");
        ASSERT_TRUE(ExportFiles(out.Path(), {"page0.png", "index.html"}, "old"));
        c.change(out.Path());
        const Files before = TreeOf(out.Path());
        // page1.png is new in this export, so it is not on the first list, and a file of that name
        // counts as the user's. page0.png and index.html are listed and could be replaced as long
        // as they are regular files.
        const auto exported = ExportFiles(out.Path(), {"page0.png", "page1.png", "index.html"});
        ASSERT_FALSE(exported) << c.what;
        EXPECT_NE(exported.Error().find(c.said), std::string::npos) << exported.Error();
        // Files that were free to be replaced must keep their old bytes too, page0.png in the
        // first case for one.
        EXPECT_EQ(TreeOf(out.Path()), before) << c.what;
        EXPECT_EQ(ReadWholeFile(victim), "victim") << c.what;
    }
}

// Whatever a list names, the export removes only regular files of the names it writes, in
// its own folder: nothing outside it, nothing behind a link, no other file of the user's.
TEST(ExportFolder, HostileListEntriesAreIgnored) {
    RunFolder outside("web-folder-outside");
    RunFolder out("web-folder-hostile");
    outside.WriteFile("index.html", "outside");
    outside.WriteFile("victim", "outside");
    fs::create_directory(out.Path() / "sub");
    out.WriteFile("sub/index.html", "below");
    out.WriteFile("notes.txt", "mine");
    // The name ends in a space, as its entry in the list does. It is not a name the export writes,
    // so it must stay.
    out.WriteFile("page1.png ", "a space");
    fs::create_symlink(outside.Path() / "victim", out.Path() / "page0.png");
    fs::create_directory(out.Path() / "ORLAVE.CAT");
    const std::string up = "../" + outside.Path().filename().string() + "/index.html";
    // In turn: a path through the parent, an absolute path, a path into a subfolder, a name the
    // export does not write, the two dot names, an empty line, a name with a space at its end, and
    // two names the export does write that are here a link and a folder.
    out.WriteFile(".orlave-export", "# a list\n" + up + "\n" +
                                        (outside.Path() / "victim").string() + "\n" +
                                        "sub/index.html\nnotes.txt\n.\n..\n\npage1.png \n" +
                                        "page0.png\nORLAVE.CAT\n");
    Files before = TreeOf(out.Path());
    const Files outsideBefore = TreeOf(outside.Path());

    ASSERT_TRUE(ExportFiles(out.Path(), {"index.html"}));
    EXPECT_EQ(TreeOf(outside.Path()), outsideBefore);
    Files after = TreeOf(out.Path());
    EXPECT_EQ(after.at("index.html"), "new index.html");
    // index.html and the list are meant to change, so they leave both maps; what remains must be
    // the same in both. Erasing a name that a map lacks does nothing.
    for (Files *tree : {&before, &after}) {
        tree->erase("index.html");
        tree->erase(".orlave-export");
    }
    EXPECT_EQ(after, before);
}

// The case that once removed another catalogue's text file: a catalogue without ORLAVE.CAT
// exported into a folder removes a copy of it that an earlier export wrote, and only then.
TEST(WebExportFolders, ACatalogueWithoutItsTextFileRemovesOnlyItsOwnEarlierCopy) {
    // The player comes from a folder made here, so the test does not depend on whether the build
    // made one.
    RunFolder player("web-own-copy-player");
    for (const std::string_view name : kPlayerFiles)
        player.WriteFile(std::string(name), std::string(name));
    const std::vector<std::string> withPlayer = {"ORLAVE_WEB_PLAYER=" + player.Path().string()};
    RunFolder folder("web-own-copy");
    folder.CopyDemoLibrary();

    // Another catalogue, or any folder with files in it: refused, untouched.
    RunFolder other("web-own-copy-other");
    // A second catalogue with a text file of its own and no list. The catalogue being exported has
    // no text file, so an export that removed by name alone would delete this one.
    other.CopyDemoLibrary();
    other.CopyDemoText();
    const Files otherBefore = TreeOf(other.Path());
    const RunResult refused =
        RunOrlave(folder, "x", withPlayer, {"--export", other.Path().string()});
    EXPECT_EQ(refused.exitStatus, 2) << refused.standardError;
    EXPECT_NE(refused.standardError.find("holds files but no .orlave-export"), std::string::npos)
        << refused.standardError;
    EXPECT_EQ(TreeOf(other.Path()), otherBefore);

    // An earlier export of its own, made while the catalogue had its text file.
    RunFolder out("web-own-copy-out");
    folder.CopyDemoText();
    ASSERT_EQ(RunOrlave(folder, "x", withPlayer, {"--export", out.Path().string()}).exitStatus, 0);
    ASSERT_TRUE(fs::exists(out.Path() / "ORLAVE.CAT"));
    // Put there after the first export, because a folder with files and no list would have been
    // refused.
    out.WriteFile("notes.txt", "mine");
    fs::remove(folder.Path() / "ORLAVE.CAT");
    const RunResult again = RunOrlave(folder, "x", withPlayer, {"--export", out.Path().string()});
    EXPECT_EQ(again.exitStatus, 1) << again.standardError;
    EXPECT_FALSE(fs::exists(out.Path() / "ORLAVE.CAT"));
    EXPECT_TRUE(fs::exists(out.Path() / "play.html"));
    EXPECT_EQ(ReadWholeFile(out.Path() / "notes.txt"), "mine");
    const auto listed = ListedIn(out.Path());
    // The name has to leave the list too, or a later export would treat a file that the user put
    // there as its own.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "ORLAVE.CAT"), listed.end());
}

// The output folder named as a link to a folder is the folder it leads to: the user named it.
TEST(WebExportFolders, AnOutputFolderNamedByALinkIsTheFolderItLeadsTo) {
    RunFolder folder("web-linked");
    RunFolder out("web-linked-out");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    fs::create_directory(out.Path() / "real");
    fs::create_directory_symlink(out.Path() / "real", out.Path() / "link");
    const RunResult run = RunOrlave(folder, "x", {}, {"--export", (out.Path() / "link").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(fs::is_regular_file(out.Path() / "real" / "index.html"));
    EXPECT_TRUE(fs::is_symlink(out.Path() / "link"));
}

// ---- pieces ---------------------------------------------------------------------------------

TEST(CodePage437ToHtml, EscapesMarkupAndWritesThePcCharactersAsUtf8) {
    // The pound sign case is split into two literals because a hex escape takes in all hex digits
    // that follow: \x9C12 would be read as one character. Bytes 0D and 0A come out as signs and
    // not as a line break.
    constexpr struct {
        const char *bytes;
        const char *html;
    } kCases[] = {
        {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
        {"\x9C"
         "12",
         "\u00A3"
         "12"},                                 // pound sign
        {"\x01\x0D\x0A", "\u263A\u266A\u25D9"}, // control codes are graphic characters
        {"\xB0\xDB\xFE", "\u2591\u2588\u25A0"},
        {"\xE1\xF8", "\u00DF\u00B0"},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(viewer::CodePage437ToHtml(c.bytes), c.html) << c.bytes;
    // A zero byte becomes a space. The length is given, since the text would otherwise end after
    // the a.
    EXPECT_EQ(viewer::CodePage437ToHtml(std::string_view("a\0b", 3)), "a b");
}

TEST(WebExportCommand, OptionWithoutAFolderIsAnErrorOfStatusTwo) {
    RunFolder folder("web-noarg");
    const RunResult run = RunOrlave(folder, "x", {}, {"--export"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.standardError.find("--export needs a folder"), std::string::npos)
        << run.standardError;
}

} // namespace
} // namespace web_test
