// The catalogue run whole on damaged, odd-sized and write-protected data files: the rows of
// the README's table "What happens with damaged files" that concern the text file, the
// setup file, a read-only folder and a read-only library. Each run must end with a clear
// screen of its own, change no file (beyond removing an empty data file, as designed) and
// create none where it cannot write.
//
// A read-only folder only protects against an ordinary user: when the tests run as root,
// the program is started as the user "nobody" so that the protection is real.
#include "tests/support/screen_texts.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using test_support::kNobody;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

// A run folder and a shots folder beside it, both reachable by "nobody", removed at the end.
class Scratch {
public:
    explicit Scratch(const std::string &name) {
        std::string pattern =
            (fs::temp_directory_path() / ("orlave-harden-" + name + "-XXXXXX")).string();
        root_ = ::mkdtemp(pattern.data());
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        fs::create_directory(Run());
        fs::create_directory(Shots());
        fs::permissions(Shots(), fs::perms::all);
        fs::permissions(Run(), fs::perms::all);
    }
    ~Scratch() {
        std::error_code ec;
        fs::permissions(Run(), fs::perms::all, ec);
        fs::remove_all(root_, ec);
    }
    fs::path Run() const { return root_ / "run"; }
    fs::path Shots() const { return root_ / "shots"; }

    // Every file in the run folder with its bytes (large files by their length only).
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::directory_iterator(Run())) {
            const auto size = fs::file_size(entry.path());
            files[entry.path().filename().string()] = size > (1u << 20)
                                                          ? "<" + std::to_string(size) + " bytes>"
                                                          : ReadWholeFile(entry.path());
        }
        return files;
    }
    void Write(const std::string &name, const std::string &bytes, bool readOnly = false) const {
        WriteWholeFile(Run() / name, bytes);
        fs::permissions(Run() / name,
                        readOnly
                            ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                            : fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    }
    void MakeReadOnly() const {
        fs::permissions(Run(), fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }

private:
    fs::path root_;
};

struct RunResult {
    int exitStatus = -1;
    std::string errors;
    fs::path shots;
    std::string Text(int shot) const { return test_support::Shots(shots).Text(shot); }
    bool Shows(int shot, const std::string &text) const {
        return Text(shot).find(text) != std::string::npos;
    }
};

// Runs orlave headless in the scratch run folder with a key script; as "nobody" when the
// tests run as root, so that file permissions hold.
RunResult RunOrlave(const Scratch &scratch, const std::string &keys) {
    RunResult run;
    run.shots = scratch.Shots();
    // Where "nobody" cannot reach the build folder (a clone in a private folder), it runs a
    // copy of the program that it can reach.
    const auto outcome =
        test_support::ProgramRun(ORLAVE_BINARY, {"--headless", "--mute", "--shots",
                                                 scratch.Shots().string(), "--keys", keys})
            .Environment({"PATH=/usr/bin:/bin", "HOME=/nonexistent", "DIRCMD=/W"})
            .InFolder(scratch.Run())
            .AsUserWhenRoot(kNobody)
            .Run();
    run.exitStatus = outcome.exitStatus;
    run.errors = outcome.standardError;
    return run;
}

std::string DemoFile(const char *name) {
    return ReadWholeFile(fs::path(ORLAVE_DEMO_DIR) / name);
}

std::string SetupFile(std::size_t lengthBytes) {
    std::string bytes = "CALLEDFROM=ZELMENU";
    bytes.resize(lengthBytes, ' ');
    return bytes;
}

using test_support::kIntroduction;
using test_support::kMissingNotice;
using test_support::kOrderForm;
using test_support::kPicturesOnly;

enum class Text { Demo, Missing, Empty, OneByte, OneByteShort, SeveralMegabytes };

struct ViewerCase {
    const char *name;
    Text text;
    bool library;
    bool libraryReadOnly;
    std::optional<std::size_t> setupBytes; // nothing: no setup file
    bool folderReadOnly;
    const char *firstScreen;           // what the first shot shows
    bool picturesOnlyLines;            // the notice's pictures-only lines
    bool runsMenu;                     // leaving starts TRELAN2.EXE
    const char *laterScreen = nullptr; // what a later shot shows
};

const ViewerCase kCases[] = {
    {"TextEmpty", Text::Empty, true, false, std::nullopt, false, kMissingNotice, true, false},
    {"TextOneByte", Text::OneByte, true, false, std::nullopt, false, kMissingNotice, true, false},
    {"Text22191Bytes", Text::OneByteShort, true, false, std::nullopt, false, kMissingNotice, true,
     false},
    {"Text22192Bytes", Text::Demo, true, false, std::nullopt, false, kIntroduction, false, false},
    {"TextSeveralMegabytes", Text::SeveralMegabytes, true, false, std::nullopt, false,
     kIntroduction, false, false},
    {"Setup0Bytes", Text::Demo, true, false, 0, false, kIntroduction, false, false},
    {"Setup107Bytes", Text::Demo, true, false, 107, false, kIntroduction, false, false},
    {"Setup108Bytes", Text::Demo, true, false, 108, false, kIntroduction, false, true},
    {"Setup143Bytes", Text::Demo, true, false, 143, false, kIntroduction, false, true},
    {"Setup144Bytes", Text::Demo, true, false, 144, false, kIntroduction, false, false},
    {"ReadOnlyFolderSound", Text::Demo, true, false, std::nullopt, true, kIntroduction, false,
     false},
    {"ReadOnlyFolderSetup108Bytes", Text::Demo, true, false, 108, true, kIntroduction, false, true},
    {"ReadOnlyFolderTextMissing", Text::Missing, true, false, 108, true, kMissingNotice, false,
     true},
    {"ReadOnlyFolderLibraryMissing", Text::Demo, false, false, 108, true, kMissingNotice, false,
     true},
    // The empty text file cannot be removed, but the step after the deletion still gives
    // the pictures.
    {"ReadOnlyFolderTextEmpty", Text::Empty, true, false, 108, true, kMissingNotice, true, true},
    {"ReadOnlyLibrary", Text::Demo, true, true, std::nullopt, false, kIntroduction, false, false},
    {"LibraryShorterThanDirectory", Text::Demo, true, false, std::nullopt, false, kIntroduction,
     false, false, "PROBLEM  OPENING page...page1"},
};

void PrintTo(const ViewerCase &c, std::ostream *out) {
    *out << c.name;
}

class DamagedViewerFiles : public ::testing::TestWithParam<ViewerCase> {};

TEST_P(DamagedViewerFiles, EndsClearlyAndChangesNoFile) {
    const ViewerCase &c = GetParam();
    Scratch scratch(c.name);
    if (const auto why =
            test_support::WhyUserCannotReach(kNobody, {scratch.Run(), scratch.Shots()}))
        GTEST_SKIP() << *why;
    const std::string demoText = DemoFile("ORLAVE.CAT");
    switch (c.text) {
    case Text::Demo:
        scratch.Write("ORLAVE.CAT", demoText);
        break;
    case Text::Missing:
        break;
    case Text::Empty:
        scratch.Write("ORLAVE.CAT", "");
        break;
    case Text::OneByte:
        scratch.Write("ORLAVE.CAT", "x");
        break;
    case Text::OneByteShort:
        scratch.Write("ORLAVE.CAT", demoText.substr(0, 22191));
        break;
    case Text::SeveralMegabytes:
        // The demo text, then zero bytes to 8 MB: more lines than a 16-bit count holds.
        scratch.Write("ORLAVE.CAT", demoText);
        fs::resize_file(scratch.Run() / "ORLAVE.CAT", 8u << 20);
        break;
    }
    if (c.library)
        scratch.Write("ORLAVE.QPL",
                      c.laterScreen ? DemoFile("ORLAVE.QPL").substr(0, 605)
                                    : DemoFile("ORLAVE.QPL"),
                      c.libraryReadOnly);
    if (c.setupBytes)
        scratch.Write("ZELSETUP.INI", SetupFile(*c.setupBytes));
    // The menu program writes nothing: it reports by its exit status.
    scratch.Write("TRELAN2.EXE", "#!/bin/sh\nexit 42\n");
    fs::permissions(scratch.Run() / "TRELAN2.EXE",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    if (c.folderReadOnly)
        scratch.MakeReadOnly();
    const auto before = scratch.Files();

    // Past the notice (if any), the introduction, a page turn, item 1 and leaving.
    const RunResult run = RunOrlave(scratch, "x x PgDn 1 x Esc x");
    EXPECT_EQ(run.exitStatus, c.runsMenu ? 42 : 0) << run.errors;
    EXPECT_TRUE(run.Shows(1, c.firstScreen)) << run.Text(1);
    if (std::string(c.firstScreen) == kMissingNotice) {
        EXPECT_EQ(run.Shows(1, kPicturesOnly), c.picturesOnlyLines) << run.Text(1);
    }
    bool orderForm = false, later = c.laterScreen == nullptr;
    for (int shot = 1; shot <= 8; ++shot) {
        orderForm = orderForm || run.Shows(shot, kOrderForm);
        later = later || run.Shows(shot, c.laterScreen);
    }
    EXPECT_TRUE(orderForm) << "every run leaves through the order form";
    EXPECT_TRUE(later) << c.laterScreen;

    auto expected = before;
    const bool libraryUsable = c.library;
    if (c.text == Text::Empty && libraryUsable && !c.folderReadOnly)
        expected.erase("ORLAVE.CAT"); // an empty data file is taken as missing and removed
    if (!c.setupBytes && !c.folderReadOnly)
        expected["ZELSETUP.INI"] = ""; // a missing setup file is left behind empty
    EXPECT_EQ(scratch.Files(), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedViewerFiles, ::testing::ValuesIn(kCases),
                         [](const auto &instance) { return std::string(instance.param.name); });

} // namespace
