// qpx convert as an archivist uses it on a whole collection: names as the disks hold them
// (UTF-8, Latin-1 and code page 437 in one tree), links, damaged files, both sizes of each
// picture, a progress bar that fits, and a run stopped by a signal and resumed. The helpers
// under it (the names' form, the CSV lines, the bar's line) on their own first.
#include "png/png_file.h"
#include "qpx/convert_manifest.h"
#include "qpx/convert_progress.h"
#include "qpx/json_writer.h"
#include "qpx/name_text.h"
#include "qpx/sha256.h"
#include "tests/qpx/manifest_columns.h"
#include "tests/qpx/qpx_in_folder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

extern char **environ;

namespace qpx {
namespace {

namespace fs = std::filesystem;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

TEST(NameText, KeepsUtf8AndEscapesOnlyWhatIsNotUtf8) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"plain/a.qpx", "plain/a.qpx"},
        {"\xC3\xBCn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC.qpx",
         "\xC3\xBCn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC.qpx"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // four bytes, U+1F600
        {"a\\b", "a\\\\b"},                                        // the escape's own character
        {"caf\xE9.qpx", "caf\\xE9.qpx"},                           // Latin-1
        {"\xC0\xAF", "\\xC0\\xAF"},                                // an overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                       // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},              // past U+10FFFF
        {"\xE6\x97", "\\xE6\\x97"},                                // cut short at the end
        {"\xE6\x97x", "\\xE6\\x97x"},                              // cut short before another
        {"line\nbreak\x1B[0m\x7F", "line\\x0Abreak\\x1B[0m\\x7F"}, // controls
        {std::string("nul\0", 4), "nul\\x00"},
        {"\\x41", "\\\\x41"}, // text that looks like an escape
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NameAsText(c.bytes), c.text) << c.text;
        EXPECT_EQ(NameFromText(NameAsText(c.bytes)), c.bytes) << c.text;
    }
    for (const char *broken : {"a\\", "a\\q", "\\x4", "\\xG0"})
        EXPECT_FALSE(NameFromText(broken)) << broken;
    EXPECT_EQ(NameFromText("\\xe9"), "\xE9"); // either case of hex digits reads back
}

TEST(NameText, LibraryNamesAreCodePage437InUtf8) {
    EXPECT_EQ(LibraryNameAsUtf8("\x81"
                                "BER"),
              "\xC3\xBC"
              "BER");                                                             // ü
    EXPECT_EQ(LibraryNameAsUtf8("\xE1\x9B\x01"), "\xC3\x9F\xC2\xA2\xE2\x98\xBA"); // ß ¢ ☺
    EXPECT_EQ(LibraryNameAsUtf8("PAGE1"), "PAGE1");
}

TEST(JsonWriter, WritesUtf8AsItIsAndKeepsTheTextValid) {
    JsonWriter json;
    json.BeginArray()
        .String("\xC3\xBC\xE6\x97\xA5")
        .String("\xFF"
                "a\x01")
        .EndArray();
    EXPECT_EQ(json.Text(), "[\"\xC3\xBC\xE6\x97\xA5\",\"\\u00ffa\\u0001\"]");
}

TEST(SplitCsvLine, ReadsWhatTheManifestWrites) {
    const struct {
        const char *line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,b,,c", {"a", "b", "", "c"}},
        {"\"x, y\",\"say \"\"hi\"\"\",z", {"x, y", "say \"hi\"", "z"}},
        {"", {""}},
        {"\xC3\xBC,\\xFF", {"\xC3\xBC", "\\xFF"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitCsvLine(c.line), c.fields) << c.line;
    EXPECT_FALSE(SplitCsvLine("\"open,b"));
}

TEST(ProgressLine, FitsTheColumnsAndCountsWhatTheLastWordCounts) {
    const struct {
        size_t done, total, failed;
        bool known;
        int columns;
        const char *line;
    } cases[] = {
        {467, 504, 46, true, 50, "[#################..] 467/504 pictures, 46 failed"},
        {504, 504, 46, true, 50, "[###################] 504/504 pictures, 46 failed"},
        {0, 3, 0, true, 30, "[..............] 0/3 pictures"},
        {1, 1, 0, true, 24, "[#########] 1/1 picture"},
        {467, 504, 46, true, 36, "467/504 pictures, 46 failed"}, // no room for a bar
        {467, 504, 46, true, 12, "467/504 pic"},                 // the words cut
        {12, 40, 0, false, 80, "12/40 pictures so far"},         // the total not known yet
        {5, 9, 0, true, 1, ""},
    };
    for (const auto &c : cases) {
        const std::string line = ProgressLine(c.done, c.total, c.failed, c.known, c.columns);
        EXPECT_EQ(line, c.line) << c.columns;
        EXPECT_LT(line.size(), static_cast<size_t>(std::max(c.columns, 1))) << c.columns;
    }
}

// The real program, in a temporary folder of its own.
class Convert : public QpxInFolder {
protected:
    Convert() : QpxInFolder("qpx-convert") {}

    // A picture of `width` x `height` in 16 colours, encoded for `mode`.
    void MakePicture(const std::string &name, int width, int height, int mode = 12) const {
        png::Image frame;
        frame.width = width;
        frame.height = height;
        frame.indexed = true;
        frame.palette.resize(16);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame.pixels.push_back(static_cast<uint8_t>((x / 3 + y * 5) % 16));
        const auto png = png::EncodePng(frame);
        WriteWholeFile(At("in.png"), std::string(png.begin(), png.end()));
        ASSERT_EQ(
            Qpx("encode in.png --force -o '" + name + "' --mode " + std::to_string(mode)).status,
            0);
    }
};

using namespace manifest_columns;

std::string Sha256Of(const std::string &bytes) {
    return Sha256Hex(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
}

// The archivist's tree: names in UTF-8 and in Latin-1 (not UTF-8), a link to a picture in
// another folder of the tree (taking the link's place, never its target's), a library whose
// picture names are in code page 437, a damaged library and a file of neither kind.
class ArchiveTree : public Convert {
protected:
    static constexpr const char *kUtf8Name = "tree/\xC3\xBCn\xC3\xAF"
                                             "c\xC3\xB8"
                                             "d\xC3\xA9 "
                                             "\xE6\x97\xA5\xE6\x9C\xAC.qpx";
    static constexpr const char *kLatin1Name = "tree/caf\xE9.qpx";

    void SetUp() override {
        MakePicture("a.qpx", 30, 10);
        fs::create_directories(At("tree/real"));
        fs::create_directories(At("tree/links"));
        fs::copy_file(At("a.qpx"), At("tree/real/a.qpx"));
        fs::create_symlink("../real/a.qpx", At("tree/links/z.qpx"));
        fs::create_symlink("../real/a.qpx", At("tree/links/a.qpx"));
        fs::copy_file(At("a.qpx"), At(kUtf8Name));
        fs::copy_file(At("a.qpx"), At(kLatin1Name));
        // A name the packer takes, then made code page 437 in the directory: XBER becomes
        // "\x81BER", with ü.
        ASSERT_EQ(Qpx("pack tree/lib.qpl XBER=a.qpx PLAIN=a.qpx").status, 0);
        std::string library = ReadWholeFile(At("tree/lib.qpl"));
        const size_t at = library.find("XBER");
        ASSERT_NE(at, std::string::npos);
        library[at] = '\x81';
        WriteWholeFile(At("tree/lib.qpl"), library);
        // A library cut short: its directory reads, its second picture does not.
        ASSERT_EQ(Qpx("pack tree/damaged.qpl ONE=a.qpx TWO=a.qpx").status, 0);
        const std::string whole = ReadWholeFile(At("tree/damaged.qpl"));
        WriteWholeFile(At("tree/damaged.qpl"), whole.substr(0, whole.size() - 40));
        WriteWholeFile(At("tree/junk.qpx"), std::string(600, '\xEE'));
    }
};

TEST_F(ArchiveTree, EveryNameComesBackAsTheDiskHoldsIt) {
    const Outcome r = Qpx("convert -r tree -j 4 -o out");
    EXPECT_EQ(r.status, 1) << r.err;
    struct Want {
        std::string input, picture, output, status;
    };
    const std::string utf8Stem = std::string(kUtf8Name).substr(5, std::strlen(kUtf8Name) - 9);
    const Want want[] = {
        {kLatin1Name, "", "caf\xE9.png", "ok"},
        {"tree/damaged.qpl", "ONE", "damaged/ONE.png", "ok"},
        {"tree/damaged.qpl", "TWO", "", "failed"},
        {"tree/junk.qpx", "", "", "failed"},
        {"tree/lib.qpl",
         "\xC3\xBC"
         "BER",
         "lib/_BER.png", "ok"},
        {"tree/lib.qpl", "PLAIN", "lib/PLAIN.png", "ok"},
        {"tree/links/a.qpx", "", "links/a.png", "ok"},
        {"tree/links/z.qpx", "", "links/z.png", "ok"},
        {"tree/real/a.qpx", "", "real/a.png", "ok"}, // not renamed by the links before it
        {kUtf8Name, "", utf8Stem + ".png", "ok"},
    };
    const auto rows = Rows("out");
    ASSERT_EQ(rows.size(), std::size(want) + 1);
    std::set<std::string> recorded;
    for (size_t k = 0; k < std::size(want); ++k) {
        const auto &row = rows[k + 1];
        ASSERT_EQ(row.size(), size_t{kColumns}) << k;
        // What a CSV reader gets, read back with the one escape, is the path on the disk.
        EXPECT_EQ(NameFromText(row[kInput]), want[k].input) << k;
        EXPECT_EQ(row[kPicture], want[k].picture) << k;
        EXPECT_EQ(row[kStatus], want[k].status) << k << ": " << row[kError];
        const auto output = NameFromText(row[kOutput]);
        ASSERT_TRUE(output) << row[kOutput];
        EXPECT_EQ(*output, want[k].output) << k;
        if (row[kStatus] == "ok") {
            EXPECT_EQ(Sha256Of(ReadWholeFile(At("out") / *output)), row[kSha256]) << k;
            EXPECT_EQ(row[kSize], "30x10") << k;
            EXPECT_EQ(row[kPngSize], "30x10") << k;
            recorded.insert(*output);
        }
    }
    // Valid UTF-8 is written as it is; the Latin-1 byte as its escape, in both files.
    EXPECT_EQ(rows[10][kInput], kUtf8Name);
    EXPECT_EQ(rows[1][kInput], "tree/caf\\xE9.qpx");
    const std::string json = ReadWholeFile(At("out/manifest.json"));
    EXPECT_NE(json.find(std::string("\"input\":\"") + kUtf8Name + "\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"input\":\"tree/caf\\\\xE9.qpx\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"picture\":\"\xC3\xBC"
                        "BER\""),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find("\\u00c3"), std::string::npos) << "mojibake: " << json;
    // Every PNG written is a row, and nothing else is in the folder.
    std::set<std::string> written;
    for (const auto &[name, bytes] : FilesBelow("out"))
        if (name != "manifest.csv" && name != "manifest.json")
            written.insert(name);
    EXPECT_EQ(written, recorded);
    // Each failure was said as it was recorded, before the count.
    EXPECT_NE(r.err.find("qpx: tree/damaged.qpl"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("qpx: tree/junk.qpx"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("qpx: 2 of 10 pictures failed; out/manifest.csv says why\n"),
              std::string::npos)
        << r.err;
}

// Both sizes in the manifest; the other way of keeping 4:3, the pixels as they are with
// their shape in a pHYs chunk that any PNG reader takes.
TEST_F(Convert, RecordsBothSizesAndMarksThePixelsShapeWhenAsked) {
    MakePicture("m13.qpx", 30, 10, 13);
    MakePicture("m9.qpx", 30, 10, 9);
    MakePicture("m12.qpx", 30, 10, 12);
    const struct {
        const char *options;
        const char *input;
        const char *pngSize;
        uint32_t across, down; // the pHYs chunk's numbers, 0 for none
    } cases[] = {
        {"--aspect", "m13.qpx", "60x24", 0, 0},
        {"--aspect --screen", "m13.qpx", "640x480", 0, 0},
        {"--screen", "m9.qpx", "640x350", 0, 0},
        {"--pixel-aspect", "m13.qpx", "30x10", 6, 5},       // 320 x 200: tall pixels
        {"--pixel-aspect", "m9.qpx", "30x10", 48, 35},      // 640 x 350
        {"--pixel-aspect --rgb", "m12.qpx", "30x10", 1, 1}, // 640 x 480: square
    };
    for (const auto &c : cases) {
        fs::remove_all(At("out"));
        const Outcome r = Qpx(std::string("convert ") + c.input + " -o out " + c.options);
        ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
        const auto rows = Rows("out");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][kSize], "30x10") << c.options;
        EXPECT_EQ(rows[1][kPngSize], c.pngSize) << c.options << " " << c.input;
        const std::string png = ReadWholeFile(At("out") / rows[1][kOutput]);
        const auto decoded =
            png::DecodePng(std::span(reinterpret_cast<const uint8_t *>(png.data()), png.size()));
        ASSERT_TRUE(decoded) << decoded.Error();
        EXPECT_EQ(std::to_string(decoded->width) + "x" + std::to_string(decoded->height),
                  c.pngSize);
        const size_t phys = png.find("pHYs");
        if (c.across == 0) {
            EXPECT_EQ(phys, std::string::npos) << c.options;
            continue;
        }
        // Right after the header chunk (8 + 25 bytes), 9 bytes of data and a CRC.
        ASSERT_EQ(phys, 33u + 4u) << c.options;
        const auto word = [&](size_t at) {
            uint32_t v = 0;
            for (size_t k = 0; k < 4; ++k)
                v = (v << 8) | static_cast<uint8_t>(png[at + k]);
            return v;
        };
        EXPECT_EQ(word(33), 9u);
        EXPECT_EQ(word(phys + 4), c.across) << c.input;
        EXPECT_EQ(word(phys + 8), c.down) << c.input;
        EXPECT_EQ(png[phys + 12], 0) << "the unit: the ratio alone";
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t k = phys; k < phys + 4 + 9; ++k) {
            crc ^= static_cast<uint8_t>(png[k]);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        EXPECT_EQ(word(phys + 13), ~crc) << c.options;
    }
    EXPECT_NE(Qpx("convert m13.qpx -o out --force --aspect --pixel-aspect").status, 0);
}

// A picture's header and palette block are read as the library reads them, wherever the
// file is cut short: inside the header or the palette block, the report fails (no mode, no
// size); past them, the picture is reported and then fails as it is drawn.
TEST_F(Convert, APictureCutShortFailsWhereTheLibrarySaysItDoes) {
    MakePicture("whole.qpx", 30, 10, 13);
    ASSERT_EQ(Qpx("render whole.qpx --rgb -o whole.png").status, 0);
    ASSERT_EQ(Qpx("encode whole.png --mode 13 --palette --force -o whole.qpx").status, 0);
    const std::string whole = ReadWholeFile(At("whole.qpx"));
    constexpr size_t kHeader = 80, kPaletteBlock = 785;
    ASSERT_GT(whole.size(), kHeader + kPaletteBlock + 20);
    const struct {
        size_t bytes;
        bool reported; // mode and size recorded
    } cases[] = {
        {40, false},
        {kHeader, false},
        {kHeader + 400, false},
        {kHeader + kPaletteBlock - 1, false},
        {kHeader + kPaletteBlock, true},
        {kHeader + kPaletteBlock + 10, true},
    };
    fs::create_directories(At("cut"));
    for (const auto &c : cases)
        WriteWholeFile(At("cut") / ("P" + std::to_string(c.bytes) + ".QPX"),
                       whole.substr(0, c.bytes));
    fs::copy_file(At("whole.qpx"), At("cut/WHOLE.QPX"));
    const Outcome r = Qpx("convert cut -o out -j 3");
    EXPECT_EQ(r.status, 1) << r.err;
    std::map<std::string, std::vector<std::string>> byInput;
    for (const auto &row : Rows("out"))
        if (row.size() == kColumns)
            byInput[row[kInput]] = row;
    for (const auto &c : cases) {
        const auto &row = byInput["cut/P" + std::to_string(c.bytes) + ".QPX"];
        ASSERT_EQ(row.size(), size_t{kColumns}) << c.bytes;
        EXPECT_EQ(row[kStatus], "failed") << c.bytes;
        EXPECT_NE(row[kError].find("read failure"), std::string::npos) << row[kError];
        EXPECT_EQ(row[kMode], c.reported ? "13" : "") << c.bytes;
        EXPECT_EQ(row[kSize], c.reported ? "320x200" : "") << c.bytes; // whole.png: the screen
    }
    EXPECT_EQ(byInput["cut/WHOLE.QPX"][kStatus], "ok");
}

// The bar counts the same pictures as the last word, fits the terminal, and says each
// failure above itself; --quiet leaves the last word alone, --verbose adds every row.
TEST_F(Convert, SaysWhatItDoesAsToldAndFitsTheTerminal) {
    MakePicture("a.qpx", 30, 10);
    ASSERT_EQ(Qpx("pack lib.qpl A=a.qpx B=a.qpx C=a.qpx").status, 0);
    WriteWholeFile(At("cut.qpx"), ReadWholeFile(At("a.qpx")).substr(0, 60));
    const std::string summary = "qpx: 1 of 4 pictures failed; ";
    // script(1) gives the run a terminal of its own; COLUMNS says its width.
    const auto run =
        test_support::ProgramRun(
            "/usr/bin/script",
            {"-qec", "'" QPX_BINARY "' convert lib.qpl cut.qpx -j 2 -o tty", "typescript"})
            .Environment({"COLUMNS=36", "PATH=/usr/bin:/bin", "TERM=dumb"})
            .InFolder(temp_.Path())
            .Run();
    EXPECT_EQ(run.exitStatus, 1) << run.standardOutput;
    std::string shown = run.standardOutput;
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    EXPECT_NE(shown.find("[##########] 4/4 pictures, 1 failed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("qpx: cut.qpx"), std::string::npos) << shown;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind('[', 0) == 0) {
            const size_t end = line.find("\x1B[K");
            EXPECT_LT(line.substr(0, end).size(), 36u) << line;
        }
    }

    Outcome r = Qpx("convert lib.qpl cut.qpx -o quiet --quiet");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, summary + "quiet/manifest.csv says why\n");
    r = Qpx("convert lib.qpl cut.qpx -o loud --verbose");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("qpx: lib.qpl picture A -> lib/A.png\n"
                          "qpx: lib.qpl picture B -> lib/B.png\n"
                          "qpx: lib.qpl picture C -> lib/C.png\n"
                          "qpx: cut.qpx: ",
                          0),
              0u)
        << r.err;
    EXPECT_NE(Qpx("convert lib.qpl -o both --quiet --verbose").status, 0);
}

// A run started in the background, its standard error read as it comes (or, with
// `nobodyReads`, a pipe whose reader has gone before the run starts).
class Running {
public:
    Running(const fs::path &folder, std::vector<std::string> args, bool nobodyReads = false) {
        int pipeFds[2];
        EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        if (nobodyReads) {
            ::close(pipeFds[0]);
            pipeFds[0] = -1;
        }
        const std::string input = (folder / "empty-input").string();
        WriteWholeFile(input, "");
        // Made before the fork: the child only calls what is safe between fork and exec.
        std::vector<char *> argv{const_cast<char *>(QPX_BINARY)};
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int in = ::open(input.c_str(), O_RDONLY);
            if (in < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(in, 0) < 0 ||
                ::dup2(pipeFds[1], 2) < 0)
                ::_exit(127);
            // As a shell starts a program in the foreground, whatever this test inherited
            // (nohup's ignored SIGHUP, a blocked signal).
            for (const int s : {SIGINT, SIGTERM, SIGHUP})
                ::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(QPX_BINARY, argv.data(), environ);
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        err_ = pipeFds[0];
    }
    ~Running() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0)
            ::close(err_);
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

    // Reads standard error until `lines` lines holding `part` have come; false when it ended
    // first.
    bool WaitForLines(const std::string &part, int lines) {
        for (;;) {
            int seen = 0;
            for (size_t at = 0; (at = said_.find(part, at)) != std::string::npos; at += part.size())
                ++seen;
            if (seen >= lines)
                return true;
            if (!ReadSome())
                return false;
        }
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Waits for the end: the signal that ended it (0 when it exited), and what it said.
    int End(int &exitStatus) {
        while (ReadSome()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    const std::string &Said() const { return said_; }

private:
    bool ReadSome() {
        if (err_ < 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::read(err_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        said_.append(buffer, static_cast<size_t>(got));
        return true;
    }
    pid_t pid_ = -1;
    int err_ = -1;
    std::string said_;
};

// The tree above and a few thousand more pictures (links to one file, so that they cost
// no disk) converted on 15 threads, stopped by a real signal once 20 rows are recorded:
// the rows of every picture done are in the manifests, every PNG on the disk is one of
// them, no temporary file is left, and the program ends by that signal. --resume then
// finishes the run with the manifests an uninterrupted run writes, byte for byte.
TEST_F(ArchiveTree, AStoppedRunLeavesItsRecordAndResumes) {
    MakePicture("big.qpx", 640, 480);
    fs::create_directories(At("farm"));
    for (int n = 0; n < 4000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "farm/p%04d.qpx", n);
        fs::create_hard_link(At("big.qpx"), At(name));
    }
    ASSERT_EQ(Qpx("convert -r tree farm -j 15 -o whole --quiet").status, 1);
    const struct {
        int signal;
        const char *name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto &c : cases) {
        const std::string out = std::string("out-") + c.name;
        Running run(temp_.Path(),
                    {"convert", "-r", "tree", "farm", "-j", "15", "--verbose", "-o", out});
        ASSERT_TRUE(run.WaitForLines(" -> ", 20)) << run.Said();
        run.Signal(c.signal);
        int exitStatus = 0;
        EXPECT_EQ(run.End(exitStatus), c.signal) << c.name << ": " << exitStatus << run.Said();
        const std::string &said = run.Said();
        EXPECT_NE(said.find(std::string("qpx: stopped by ") + c.name + ": "), std::string::npos)
            << said;
        EXPECT_NE(said.find("give --resume to go on\n"), std::string::npos) << said;

        const auto rows = Rows(out);
        ASSERT_GT(rows.size(), 21u) << c.name;
        EXPECT_LT(rows.size(), 4011u) << c.name << ": the run was not stopped";
        std::set<std::string> recorded;
        for (size_t k = 1; k < rows.size(); ++k)
            if (rows[k][kStatus] == "ok") {
                const auto output = NameFromText(rows[k][kOutput]);
                ASSERT_TRUE(output);
                EXPECT_EQ(Sha256Of(ReadWholeFile(At(out) / *output)), rows[k][kSha256]);
                recorded.insert(*output);
            }
        std::set<std::string> written;
        for (const auto &[name, bytes] : FilesBelow(out)) {
            EXPECT_NE(fs::path(name).filename().string()[0], '.') << "left behind: " << name;
            if (name != "manifest.csv" && name != "manifest.json")
                written.insert(name);
        }
        EXPECT_EQ(written, recorded) << c.name;
        EXPECT_NE(ReadWholeFile(At(out) / "manifest.json").find("\"interrupted\":true}"),
                  std::string::npos);

        // A second run must be asked to go on (or to start again).
        Outcome r = Qpx("convert -r tree farm -o " + out);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("give --resume"), std::string::npos) << r.err;
        r = Qpx("convert -r tree farm -j 15 -o " + out + " --resume --quiet");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "qpx: 2 of 4010 pictures failed; " + out + "/manifest.csv says why\n");
        for (const char *manifest : {"manifest.csv", "manifest.json"})
            EXPECT_EQ(ReadWholeFile(At(out) / manifest), ReadWholeFile(At("whole") / manifest))
                << c.name << " " << manifest;
    }
}

// A reader of the messages that goes away (`2>&1 | head`) costs the messages, not the run:
// every picture is still converted and recorded.
TEST_F(ArchiveTree, ARunWhoseMessagesNobodyReadsStillEnds) {
    for (int n = 0; n < 50; ++n)
        WriteWholeFile(At("tree/cut" + std::to_string(n) + ".qpx"), "QPX cut short");
    Running run(temp_.Path(), {"convert", "-r", "tree", "-j", "4", "-o", "out"}, true);
    int exitStatus = 0;
    EXPECT_EQ(run.End(exitStatus), 0) << "ended by a signal";
    EXPECT_EQ(exitStatus, 1);
    EXPECT_EQ(Rows("out").size(), 1u + 10u + 50u);
}

// What --resume keeps: a PNG whose recorded SHA-256 still holds, or with no row one whose
// bytes are those the picture gives. A PNG changed since is refused without --force (status
// 2, as any output in the way) and replaced with it.
TEST_F(ArchiveTree, ResumeKeepsOnlyWhatIsRight) {
    ASSERT_EQ(Qpx("convert -r tree -o out --quiet").status, 1);
    const std::string manifest = ReadWholeFile(At("out/manifest.csv"));
    Outcome r = Qpx("convert -r tree -o out --resume");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("qpx: 8 pictures were there already and kept\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadWholeFile(At("out/manifest.csv")), manifest);

    // Killed before its manifests were written: the outputs are there, the rows are not.
    fs::remove(At("out/manifest.csv"));
    fs::remove(At("out/manifest.json"));
    r = Qpx("convert -r tree -o out");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("out/real/a.png exists already (give --resume to keep it when it is "
                         "this picture, or --force to overwrite it)"),
              std::string::npos)
        << r.err;
    r = Qpx("convert -r tree -o out --resume");
    EXPECT_NE(r.err.find("qpx: 8 pictures were there already and kept\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadWholeFile(At("out/manifest.csv")), manifest);

    WriteWholeFile(At("out/real/a.png"), "changed");
    r = Qpx("convert -r tree -o out --resume");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("out/real/a.png exists already and holds another picture"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadWholeFile(At("out/real/a.png")), "changed");
    r = Qpx("convert -r tree -o out --resume --force");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(ReadWholeFile(At("out/manifest.csv")), manifest);

    // An input changed since its PNG was written is drawn again, whatever the row says.
    MakePicture("other.qpx", 20, 12);
    fs::copy_file(At("other.qpx"), At("tree/real/a.qpx"), fs::copy_options::overwrite_existing);
    fs::last_write_time(At("tree/real/a.qpx"),
                        fs::last_write_time(At("out/real/a.png")) + std::chrono::seconds(10));
    r = Qpx("convert -r tree -o out --resume");
    EXPECT_EQ(r.status, 2) << r.err;
    for (const char *png : {"links/a.png", "links/z.png", "real/a.png"}) // the links' too
        EXPECT_NE(r.err.find(std::string("out/") + png + " exists already and holds another"),
                  std::string::npos)
            << png << ": " << r.err;
    EXPECT_NE(r.err.find("qpx: 5 pictures were there already and kept"), std::string::npos)
        << r.err;
    fs::copy_file(At("a.qpx"), At("tree/real/a.qpx"), fs::copy_options::overwrite_existing);
    ASSERT_EQ(Qpx("convert -r tree -o out --resume --force --quiet").status, 1);
    EXPECT_EQ(ReadWholeFile(At("out/manifest.csv")), manifest);

    // Other options give other PNGs: the manifest says the options it was made with, and a
    // run that goes on with others draws every picture again and finds them different.
    EXPECT_EQ(ReadWholeFile(At("out/manifest.json")).rfind("{\"options\":\"\",\"pictures\":[", 0),
              0u);
    r = Qpx("convert -r tree -o out --resume --rgb");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("qpx: warning: out/manifest.json does not say the run was made with "
                          "the same options (--rgb)",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("qpx: 10 of 10 pictures failed"), std::string::npos) << r.err;
    ASSERT_EQ(Qpx("convert -r tree -o rgb --rgb --aspect --quiet").status, 1);
    EXPECT_EQ(ReadWholeFile(At("rgb/manifest.json")).rfind("{\"options\":\"--aspect --rgb\",", 0),
              0u);

    // An earlier manifest that is not one is refused before anything is done.
    WriteWholeFile(At("out/manifest.csv"), "name,size\nx,1\n");
    r = Qpx("convert -r tree -o out --resume");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is not a manifest of qpx convert"), std::string::npos) << r.err;
}

} // namespace
} // namespace qpx
