// The real qpx program, run as a user runs it: exit status, one-line errors, files written
// or left alone, standard input and output.
#include "pc/frame.h"
#include "png/png_file.h"
#include "qpx/qpx_io.h"
#include "qpx/sha256.h"
#include "tests/qpx/manifest_columns.h"
#include "tests/support/test_support.h"
#include "viewer/fixed_parts.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace qpx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Outcome {
    int status = -1;
    std::string out, err;
};

using test_support::ReadWholeFile;

class QpxCommand : public ::testing::Test {
protected:
    fs::path Dir() const { return temp_.Path(); }
    fs::path At(const std::string &name) const { return temp_.Path() / name; }

    // Runs qpx with `args` (shell words, split and unquoted by the shell as a user's would
    // be) in the temporary folder. Standard input comes from the file `stdinFrom` when
    // given; standard output is also written to the file `stdoutTo`.
    Outcome Qpx(const std::string &args, const std::string &stdinFrom = "",
                const std::string &stdoutTo = "qpx.out") const {
        const auto run =
            test_support::ProgramRun("/bin/sh", {"-c", "exec '" QPX_BINARY "' " + args})
                .Environment(test_support::InheritedEnvironment())
                .InFolder(Dir())
                .StandardInput(stdinFrom.empty() ? "" : ReadWholeFile(At(stdinFrom)))
                .Run();
        test_support::WriteWholeFile(At(stdoutTo), run.standardOutput);
        return Outcome{run.exitStatus, run.standardOutput, run.standardError};
    }

    void Write(const std::string &name, const Bytes &bytes) const {
        const auto written = WriteOutput(At(name).string(), bytes, true);
        ASSERT_TRUE(written) << written.Error();
    }

    png::Image ReadPng(const std::string &name) const {
        return test_support::ReadPngFile(At(name));
    }

    // An indexed PNG of `width` x `height` whose indices run through 0 .. colours-1.
    void WriteIndexedPng(const std::string &name, int width, int height, int colours) const {
        png::Image frame;
        frame.width = width;
        frame.height = height;
        frame.indexed = true;
        const int paletteSize = colours <= 2 ? 2 : colours <= 4 ? 4 : colours <= 16 ? 16 : 256;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame.pixels.push_back(
                    static_cast<uint8_t>((x / 2 + y * 3 + (x * y) % 5) % colours));
        for (int i = 0; i < paletteSize; ++i)
            frame.palette.push_back(pc::ScaleColour(
                {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 3) % 64), 9}));
        Write(name, png::EncodePng(frame));
    }

    // Runs each case's arguments with --force: it must succeed and write its PNG at the size
    // given.
    struct PngCase {
        const char *args, *png;
        int width, height;
    };
    void ExpectPngSizes(std::span<const PngCase> cases) const {
        for (const auto &c : cases) {
            const Outcome r = Qpx(std::string(c.args) + " --force");
            EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
            const auto png = ReadPng(c.png);
            EXPECT_EQ(png.width, c.width) << c.args;
            EXPECT_EQ(png.height, c.height) << c.args;
        }
    }

    // One line of the form "qpx: ...".
    static void ExpectOneLineError(const Outcome &r, const std::string &part) {
        EXPECT_EQ(r.err.rfind("qpx: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    }

    test_support::TempFolder temp_{"qpx-command"};
};

TEST_F(QpxCommand, EncodeThenRenderGivesTheIndexedImageBack) {
    struct Case {
        int mode;
        const char *flags;
        int colours, width, height;
        const char *home;
        int x, y;
    };
    const Case cases[] = {
        {12, "", 16, 101, 37, "5,7", 5, 7},         {12, "--packed", 16, 101, 37, "5,7", 5, 7},
        {9, "--packed", 16, 640, 350, "0,0", 0, 0}, {1, "", 4, 50, 20, "3,1", 3, 1},
        {2, "", 2, 77, 9, "560,190", 560, 190},     {13, "", 256, 320, 200, "0,0", 0, 0},
    };
    for (const auto &c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + " " + c.flags;
        WriteIndexedPng("in.png", c.width, c.height, c.colours);
        Outcome r = Qpx("encode in.png -o pic.qpx --force --verify --keep-indices --mode " +
                        std::to_string(c.mode) + " --home " + c.home + " " + c.flags);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        r = Qpx("render pic.qpx --force -o out.png --fill 1 --mode " + std::to_string(c.mode));
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        const auto in = ReadPng("in.png");
        const auto out = ReadPng("out.png");
        ASSERT_TRUE(out.indexed) << what;
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                const uint8_t want = inside ? in.pixels[(y - c.y) * c.width + (x - c.x)] : 1;
                ASSERT_EQ(out.pixels[y * out.width + x], want) << what << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(QpxCommand, VerifyPassesForMappedColourImagesInEveryWay) {
    // A true-colour gradient: every way of choosing colours, in modes of each drawing method.
    std::vector<uint8_t> rgb;
    const int width = 97, height = 41;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {static_cast<uint8_t>(x * 255 / width),
                                   static_cast<uint8_t>(y * 255 / height), 140});
    Write("rgb.png", png::EncodePng(png::Image{width, height, false, rgb, {}}));
    const char *ways[] = {"",          "--dither",          "--grey", "--grey --dither --palette",
                          "--palette", "--palette --dither"};
    for (const char *mode : {"12", "12 --packed", "7 --packed", "13"}) {
        for (const char *way : ways) {
            const std::string args = std::string("encode rgb.png -o out.qpx --force --verify "
                                                 "--home 7,3 --mode ") +
                                     mode + " " + way;
            const Outcome r = Qpx(args);
            EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        }
    }
    for (const char *mode : {"1", "2"}) {
        for (const char *way : {"", "--dither"}) {
            const std::string args =
                std::string("encode rgb.png -o out.qpx --force --verify --mode ") + mode + " " +
                way;
            const Outcome r = Qpx(args);
            EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        }
    }
}

TEST_F(QpxCommand, IndexedOutputCarriesTheAdaptersColourForEveryValue) {
    WriteIndexedPng("in.png", 16, 4, 16);
    ASSERT_EQ(Qpx("encode in.png -o pic.qpx").status, 0);
    ASSERT_EQ(Qpx("render pic.qpx -o out.png").status, 0);
    const auto out = ReadPng("out.png");
    ASSERT_EQ(out.palette.size(), 16u);
    // Mode 12's standard colours: 6 is brown (2Ah, 15h, 0), 15 white.
    EXPECT_EQ(out.palette[6], (std::array<uint8_t, 3>{170, 85, 0}));
    EXPECT_EQ(out.palette[15], (std::array<uint8_t, 3>{255, 255, 255}));
    ASSERT_EQ(Qpx("render pic.qpx --rgb -o rgb.png").status, 0);
    EXPECT_FALSE(ReadPng("rgb.png").indexed);
}

TEST_F(QpxCommand, OutputIsLeftAloneWithoutForce) {
    WriteIndexedPng("in.png", 8, 8, 16);
    Write("pic.qpx", Bytes{1, 2, 3});
    Outcome r = Qpx("encode in.png -o pic.qpx");
    EXPECT_EQ(r.status, 2);
    ExpectOneLineError(r, "--force");
    EXPECT_EQ(ReadWholeFile(At("pic.qpx")), std::string("\1\2\3"));
    EXPECT_EQ(Qpx("encode in.png -o pic.qpx --force").status, 0);
    EXPECT_GT(fs::file_size(At("pic.qpx")), 80u);
    Write("lib.qpl", Bytes{9});
    EXPECT_EQ(Qpx("pack lib.qpl A=pic.qpx").status, 2);
    EXPECT_EQ(fs::file_size(At("lib.qpl")), 1u);
    Write("out.png", Bytes{9});
    EXPECT_EQ(Qpx("render pic.qpx -o out.png").status, 2);
    EXPECT_EQ(fs::file_size(At("out.png")), 1u);
}

TEST_F(QpxCommand, StandardInputAndOutput) {
    WriteIndexedPng("in.png", 30, 10, 16);
    Outcome r = Qpx("encode - -o -", "in.png", "piped.qpx");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Qpx("render - -o piped.png", "piped.qpx");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Qpx("info -", "piped.qpx");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("rectangle   0,0 to 29,9"), std::string::npos) << r.out;
    ASSERT_EQ(Qpx("pack lib.qpl one=piped.qpx").status, 0);
    r = Qpx("render - ONE -o -", "lib.qpl", "fromlib.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng("fromlib.png").pixels, ReadPng("piped.png").pixels);
}

TEST_F(QpxCommand, InfoReportsALibraryAndOnePicture) {
    WriteIndexedPng("in.png", 20, 6, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx --home 3,4").status, 0);
    ASSERT_EQ(Qpx("encode in.png -o b.qpx --packed").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl page0=a.qpx page1=b.qpx").status, 0);
    Outcome r = Qpx("info lib.qpl");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("PAGE0        606"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PAGE1"), std::string::npos) << r.out;
    r = Qpx("info lib.qpl page0 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"left\":3,\"top\":4,\"right\":22,\"bottom\":9"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"startOffset\":320"), std::string::npos) << r.out;
    r = Qpx("info lib.qpl page7");
    EXPECT_EQ(r.status, 1);
    ExpectOneLineError(r, "no picture named page7");
}

TEST_F(QpxCommand, RenderFailureStillWritesTheScreenAndSaysWhy) {
    WriteIndexedPng("in.png", 64, 64, 16);
    ASSERT_EQ(Qpx("encode in.png -o pic.qpx --parcel-bytes 600").status, 0);
    std::string bytes = ReadWholeFile(At("pic.qpx"));
    bytes.resize(bytes.size() - 1);
    Write("cut.qpx", Bytes(bytes.begin(), bytes.end()));
    const Outcome r = Qpx("render cut.qpx -o out.png --fill 3");
    EXPECT_EQ(r.status, 1);
    ExpectOneLineError(r, "errorCode 1");
    const auto out = ReadPng("out.png");
    EXPECT_EQ(out.pixels.back(), 3); // the screen's fill, below the picture
}

TEST_F(QpxCommand, ExtractGoesOnAfterAFailure) {
    WriteIndexedPng("in.png", 40, 40, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx --parcel-bytes 500").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl first=a.qpx second=a.qpx third=a.qpx").status, 0);
    // Cut the library inside the last picture's parcels.
    std::string lib = ReadWholeFile(At("lib.qpl"));
    lib.resize(lib.size() - 100);
    Write("cut.qpl", Bytes(lib.begin(), lib.end()));
    Outcome r = Qpx("extract cut.qpl -d pngs");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("THIRD: read failure"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 of 3 pictures failed"), std::string::npos) << r.err;
    for (const char *name : {"FIRST", "SECOND", "THIRD"})
        EXPECT_TRUE(fs::exists(At(std::string("pngs/") + name + ".png"))) << name;
    EXPECT_EQ(ReadPng("pngs/FIRST.png").pixels, ReadPng("pngs/SECOND.png").pixels);
    // Again: the PNGs are there now, and are not overwritten without --force.
    r = Qpx("extract lib.qpl -d pngs");
    EXPECT_EQ(r.status, 2);
    ExpectOneLineError(r, "pngs/FIRST.png exists already");
    EXPECT_EQ(Qpx("extract lib.qpl -d pngs --force").status, 0);
}

TEST_F(QpxCommand, BadArgumentsAreOneLineAndStatus2) {
    WriteIndexedPng("in.png", 8, 8, 16);
    struct Case {
        const char *args;
        const char *message;
    };
    const Case cases[] = {
        {"", "a command is required: info, render,"},
        {"encode in.png", "--output"},
        {"encode in.png -o x.qpx --mode 4", "mode 4"},
        {"encode in.png -o x.qpx --home 9", "--home wants X,Y"},
        {"encode in.png -o x.qpx --home 636,0", "does not fit"},
        {"encode missing.png -o x.qpx", "no such file"},
        {"render in.png -o x.png --at 1", "--at wants X,Y"},
        {"render in.png --rgb --indexed -o x.png", "excludes"},
        {"render in.png -o x.png --at 40000,0", "16-bit"},
        {"render in.png -o x.png --page 65536", "16-bit"},
        {"pack lib.qpl noequals", "NAME=FILE"},
        {"pack lib.qpl TOOLONGNAME=in.png", "1 to 8 characters"},
        {"pack lib.qpl A=in.png", "not a whole picture"},
        {"frobnicate", "frobnicate"},
    };
    for (const auto &c : cases) {
        const Outcome r = Qpx(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        ExpectOneLineError(r, c.message);
    }
}

// A run that names a command makes only that command's options; the program's own help,
// asked for before any command, still lists them all, and each command's help is its own.
TEST_F(QpxCommand, HelpListsEveryCommandAndEachCommandHasItsOwn) {
    const Outcome all = Qpx("--help");
    EXPECT_EQ(all.status, 0);
    struct Case {
        const char *command;
        const char *option; // one of its own options, shown in its help
    };
    const Case cases[] = {{"info", "--json"},         {"render", "--at"},
                          {"encode", "--home"},       {"pack", "--force"},
                          {"extract", "--directory"}, {"convert", "--jobs"},
                          {"thumbnail", "--size"},    {"view", "--headless"}};
    for (const auto &c : cases) {
        EXPECT_NE(all.out.find(std::string("  ") + c.command + " "), std::string::npos)
            << c.command << " is not in:\n"
            << all.out;
        const Outcome own = Qpx(std::string(c.command) + " --help");
        EXPECT_EQ(own.status, 0) << c.command;
        EXPECT_NE(own.out.find(c.option), std::string::npos) << c.command << ":\n" << own.out;
    }
}
TEST_F(QpxCommand, InfoTellsPicturesFromLibrariesByContent) {
    WriteIndexedPng("in.png", 20, 6, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl page0=a.qpx").status, 0);
    fs::copy_file(At("lib.qpl"), At("lib-named.qpx"));
    fs::copy_file(At("a.qpx"), At("pic-named.qpl"));
    fs::copy_file(At("a.qpx"), At("pic.bin"));
    Write("junk.qpx", Bytes(700, 0xEE));
    struct Case {
        const char *args;
        int status;
        const char *said; // on standard output, or for a failure on standard error
    };
    const Case cases[] = {
        {"info lib-named.qpx", 0,
         "library with 1 picture, a guess from its content: its directory"},
        {"info pic-named.qpl", 0, "file        picture, told by its content: it begins with"},
        {"info pic.bin", 0, "rectangle   0,0 to 19,5"},
        {"info pic-named.qpl --json", 0, "{\"file\":\"picture\",\"kind\":\"byte\""},
        {"info lib-named.qpx --json", 0, "{\"file\":\"library\",\"entryCount\":1"},
        {"info junk.qpx", 2, "is neither a QPX picture"},
        // With NAME the file is opened as a library; the mark makes sure it is not one.
        {"info a.qpx PAGE0", 1,
         "a.qpx is shorter than a library directory (606 bytes) (it is a picture file, not a "
         "library: it begins with the mark QPX; give no NAME to show it)"},
    };
    for (const auto &c : cases) {
        const Outcome r = Qpx(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        const std::string &text = c.status == 0 ? r.out : r.err;
        EXPECT_NE(text.find(c.said), std::string::npos) << c.args << ": " << text;
    }
}

TEST_F(QpxCommand, RenderAndExtractDrawInTheRecordedMode) {
    WriteIndexedPng("in.png", 40, 20, 4);
    ASSERT_EQ(Qpx("encode in.png -o m13.qpx --mode 13").status, 0);
    ASSERT_EQ(Qpx("encode in.png -o m1.qpx --mode 1").status, 0);
    ASSERT_EQ(Qpx("encode in.png -o m12.qpx").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl A=m13.qpx B=m1.qpx C=m12.qpx").status, 0);
    Outcome r = Qpx("info m13.qpx");
    EXPECT_NE(r.out.find("infoByte    13 (made for mode 13"), std::string::npos) << r.out;
    // A header whose info byte names no mode is drawn in mode 12, and info says so.
    std::string bytes = ReadWholeFile(At("m13.qpx"));
    bytes[4] = 0;
    Write("none.qpx", Bytes(bytes.begin(), bytes.end()));
    r = Qpx("info none.qpx");
    EXPECT_NE(r.out.find("(no mode recorded: render and extract draw it in mode 12)"),
              std::string::npos)
        << r.out;
    const PngCase cases[] = {
        {"render m13.qpx -o r.png", "r.png", 320, 200},
        {"render m1.qpx -o r.png", "r.png", 320, 200},
        {"render none.qpx -o r.png", "r.png", 640, 480},
        {"render m13.qpx -o r.png --mode 12", "r.png", 640, 480},
        {"render lib.qpl A -o r.png", "r.png", 320, 200},
        {"extract lib.qpl -d x", "x/A.png", 320, 200},
        {"extract lib.qpl -d x", "x/C.png", 640, 480},
        {"extract lib.qpl -d x --mode 13", "x/C.png", 320, 200},
    };
    ExpectPngSizes(cases);
    // Mode 1's picture shows its four values where mode 13 would show other bytes.
    ASSERT_EQ(Qpx("render m1.qpx -o m1.png --force").status, 0);
    ASSERT_EQ(Qpx("render lib.qpl B -o b.png --force").status, 0);
    EXPECT_EQ(ReadPng("m1.png").pixels, ReadPng("b.png").pixels);
}

TEST_F(QpxCommand, ExtractGivesEveryPictureAFileOfItsOwn) {
    // Names that all map to one file name: "A.B" and "A_B", "@A" and "`A", and a name with a
    // high byte (set in the directory by hand, since pack takes only ASCII).
    const char *names[] = {"A.B", "A_B", "@A", "`A", "XA"};
    std::string args = "pack lib.qpl";
    for (int k = 0; k < 5; ++k) {
        WriteIndexedPng("in.png", 10 + k, 4, 16);
        const std::string pic = "p" + std::to_string(k) + ".qpx";
        ASSERT_EQ(Qpx("encode in.png -o " + pic).status, 0);
        args += std::string(" '") + names[k] + "=" + pic + "'";
    }
    ASSERT_EQ(Qpx(args).status, 0);
    std::string lib = ReadWholeFile(At("lib.qpl"));
    constexpr size_t kFifthName = 6 + 4 * 12;
    lib[kFifthName] = static_cast<char>(0x8E); // "XA" becomes "\x8EA"
    Write("lib.qpl", Bytes(lib.begin(), lib.end()));
    fs::create_directory(At("x"));
    Write("x/_A.png", Bytes{1}); // in the way, and given --force: overwritten, never shared
    const Outcome r = Qpx("extract lib.qpl -d x --force");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: lib.qpl: picture A.B written to x/A_B-2.png"), std::string::npos)
        << r.err;
    std::set<std::vector<uint8_t>> screens; // every picture is a different one
    for (const char *file : {"A_B.png", "A_B-2.png", "_A.png", "_A-2.png", "_A-3.png"}) {
        ASSERT_TRUE(fs::exists(At(std::string("x/") + file))) << file << "\n" << r.err;
        screens.insert(ReadPng(std::string("x/") + file).pixels);
    }
    EXPECT_EQ(screens.size(), 5u);
    EXPECT_EQ(std::distance(fs::directory_iterator(At("x")), fs::directory_iterator()), 5);
}

TEST_F(QpxCommand, FileNamesTheLibraryCannotOpenStillWork) {
    WriteIndexedPng("in.png", 12, 5, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    fs::copy_file(At("a.qpx"), At("back\\slash.qpx"));
    fs::copy_file(At("a.qpx"), At("no-extension"));
    ASSERT_EQ(Qpx("render a.qpx -o want.png").status, 0);
    for (const char *name : {"'back\\slash.qpx'", "no-extension"}) {
        const Outcome r = Qpx(std::string("render ") + name + " -o got.png --force");
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(ReadPng("got.png").pixels, ReadPng("want.png").pixels) << name;
    }
}

TEST_F(QpxCommand, InfoJsonGivesALibrarysNamesInUtf8) {
    WriteIndexedPng("in.png", 8, 8, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl XBER=a.qpx").status, 0);
    // A library made elsewhere may name a picture in code page 437: 81h is u with diaeresis.
    std::string lib = ReadWholeFile(At("lib.qpl"));
    const size_t name = lib.find("XBER");
    ASSERT_NE(name, std::string::npos);
    lib[name] = '\x81';
    Write("lib.qpl", Bytes(lib.begin(), lib.end()));
    const Outcome r = Qpx("info lib.qpl --json");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\":\"\xC3\xBC"
                         "BER\""),
              std::string::npos)
        << r.out;
}

TEST_F(QpxCommand, StandardOutputThatCannotTakeTheOutputIsAFailure) {
    WriteIndexedPng("in.png", 8, 8, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl ONE=a.qpx").status, 0);
    // A node of the full device in the test's own folder: every write to it fails as on a
    // full disk.
    if (::mknod(At("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
    for (const char *args :
         {"info lib.qpl > full", "info lib.qpl --json > full", "render a.qpx -o - > full"}) {
        const Outcome r = Qpx(args);
        EXPECT_EQ(r.status, 2) << args;
        ExpectOneLineError(r, "cannot write to standard output: no space left on the device");
    }
}

TEST_F(QpxCommand, RoughEdgesAreSaidPlainly) {
    WriteIndexedPng("in.png", 8, 8, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl ONE=a.qpx TWO=a.qpx").status, 0);
    fs::create_directory(At("folder"));
    // A PNG whose header claims a size libpng would refuse: said as too large, not decoded.
    Bytes huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0,
                  13,   'I', 'H', 'D', 'R',  0x7F, 0xFF, 0xFF, 0xFF, 0, 0,
                  0,    9,   8,   3,   0,    0,    0,    0,    0,    0, 0};
    Write("huge.png", huge);
    struct Case {
        const char *args;
        int status;
        const char *message;
    };
    const Case cases[] = {
        // A missing picture file and a missing library: the same plain words.
        {"render none.qpx -o x.png", 2, "cannot read none.qpx: no such file"},
        {"render none.qpl ONE -o x.png", 2, "cannot read none.qpl: no such file"},
        {"info none.qpx", 2, "cannot read none.qpx: no such file"},
        // An output that is a folder is said to be one at once, with --force or without.
        {"render a.qpx -o folder", 2, "folder is a folder"},
        {"render a.qpx -o folder --force", 2, "folder is a folder"},
        {"encode in.png -o folder --force", 2, "folder is a folder"},
        {"encode huge.png -o b.qpx", 2,
         "an image of 2147483647 x 9 is larger than the 640 x 480 screen of mode 12"},
        {"render lib.qpl -o x.png", 2,
         "lib.qpl is a library (a guess from its content: its directory makes sense): give the "
         "name of one of its pictures (it holds ONE, TWO)"},
        // Pictures and libraries the library would refuse to open by their names.
        {"encode in.png -o x.png", 2, "x.png: the picture library opens only file names that end"},
        {"encode in.png -o x.pic", 2, "give --force to write it anyway"},
        {"pack n.pic A=a.qpx", 2, "n.pic: the picture library opens only file names"},
    };
    for (const auto &c : cases) {
        const Outcome r = Qpx(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        ExpectOneLineError(r, c.message);
    }
    EXPECT_FALSE(fs::exists(At("x.pic")));
    // With --force the file is written, with a warning.
    const Outcome r = Qpx("encode in.png -o x.pic --force");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("qpx: warning: x.pic: the picture library opens only"), std::string::npos);
    EXPECT_TRUE(fs::exists(At("x.pic")));
}

TEST_F(QpxCommand, StandardInputIsCalledSoInMessages) {
    WriteIndexedPng("in.png", 8, 8, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl ONE=a.qpx").status, 0);
    Write("cut.qpx", Bytes(90, 'Q'));
    const std::string cut = ReadWholeFile(At("a.qpx")).substr(0, 100);
    Write("short.qpx", Bytes(cut.begin(), cut.end()));
    for (const auto &[args, from] :
         {std::pair{"info - NINE", "lib.qpl"}, std::pair{"render - NINE -o x.png", "lib.qpl"},
          std::pair{"render - -o x.png --force", "short.qpx"}, std::pair{"info -", "cut.qpx"}}) {
        const Outcome r = Qpx(args, from);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_EQ(r.err.find("/tmp"), std::string::npos) << args << ": " << r.err;
        EXPECT_EQ(r.err.find("STDIN"), std::string::npos) << args << ": " << r.err;
    }
    EXPECT_NE(Qpx("info - NINE", "lib.qpl").err.find("no picture named NINE in standard input"),
              std::string::npos);
}

TEST_F(QpxCommand, PalettePngsKeepTheirColours) {
    // Black at index 0 and white at 1 (white on black); and mode 12's 16 colours in another
    // order, as ImageMagick's PNG8: writes them. Each must show its own colours.
    struct Case {
        const char *what;
        std::vector<pc::Rgb6> palette;
    };
    std::vector<pc::Rgb6> shuffled;
    {
        pc::VideoAdapter adapter;
        adapter.SetMode(pc::ScreenMode::Vga640x480);
        for (int i = 0; i < 16; ++i)
            shuffled.push_back(adapter.ColourOfPixelValue(static_cast<uint8_t>((i * 7 + 3) % 16)));
    }
    const Case cases[] = {{"two colours", {{0, 0, 0}, {63, 63, 63}}}, {"shuffled 16", shuffled}};
    for (const auto &c : cases) {
        png::Image frame;
        frame.width = 24;
        frame.height = 6;
        frame.indexed = true;
        frame.palette.resize(c.palette.size() <= 2 ? 2 : 16);
        for (int i = 0; i < frame.width * frame.height; ++i)
            frame.pixels.push_back(static_cast<uint8_t>((i / 3) % c.palette.size()));
        std::transform(c.palette.begin(), c.palette.end(), frame.palette.begin(), pc::ScaleColour);
        Write("in.png", png::EncodePng(frame));
        Outcome r = Qpx("encode in.png -o pic.qpx --force --verify");
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        ASSERT_EQ(Qpx("render pic.qpx --rgb -o shown.png --force").status, 0);
        const auto shown = ReadPng("shown.png");
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const auto want = c.palette[frame.pixels[y * frame.width + x]];
                const size_t at = 3 * (static_cast<size_t>(y) * shown.width + x);
                ASSERT_EQ((std::array<uint8_t, 3>{shown.pixels[at], shown.pixels[at + 1],
                                                  shown.pixels[at + 2]}),
                          (std::array<uint8_t, 3>{pc::ScaleIntensity(want.red),
                                                  pc::ScaleIntensity(want.green),
                                                  pc::ScaleIntensity(want.blue)}))
                    << c.what << " at " << x << "," << y;
            }
    }
    // Asked for, the indices are kept: index 1 is then blue, and --verify still passes.
    ASSERT_EQ(Qpx("encode in.png -o pic.qpx --force --verify --keep-indices").status, 0);
    ASSERT_EQ(Qpx("render pic.qpx -o raw.png --force").status, 0);
    EXPECT_EQ(ReadPng("raw.png").pixels[3], 1);
}

using namespace manifest_columns;

// Parses the CSV manifest: its rows as lists of fields (no field of these tests is quoted
// across a comma, except the errors, which come last but two).
std::vector<std::vector<std::string>> CsvRows(const std::string &csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (const char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else
                field += c;
        }
        fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(QpxCommand, ConvertTakesAMixedFolderAndRecordsEveryPicture) {
    WriteIndexedPng("in.png", 30, 10, 16);
    fs::create_directories(At("mix/sub"));
    ASSERT_EQ(Qpx("encode in.png -o mix/pic.qpx").status, 0);
    ASSERT_EQ(Qpx("encode in.png -o m13.qpx --mode 13 --palette").status, 0);
    ASSERT_EQ(Qpx("encode in.png -o big.qpx --parcel-bytes 100").status, 0);
    ASSERT_EQ(Qpx("pack mix/sub/lib.qpl A.B=m13.qpx A_B=mix/pic.qpx C=big.qpx").status, 0);
    std::string cut = ReadWholeFile(At("big.qpx"));
    cut.resize(cut.size() - 50);
    Write("mix/sub/cut.qpx", Bytes(cut.begin(), cut.end())); // damaged
    Write("mix/junk.qpl", Bytes(700, 0xEE));                 // neither kind
    Write("mix/notes.txt", Bytes{'h', 'i'});                 // not looked at
    fs::copy_file(At("mix/pic.qpx"), At("loose.bin"));       // named as given
    Outcome r = Qpx("convert mix loose.bin -r -j 3 -o out");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("2 of 7 pictures failed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress bar off a terminal";

    const auto rows = CsvRows(ReadWholeFile(At("out/manifest.csv")));
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"input", "picture", "mode", "size", "png_size",
                                                 "output", "sha256", "status", "error", "note"}));
    struct Want {
        const char *input, *picture, *mode, *size, *output, *status, *error, *note;
    };
    const Want want[] = {
        {"mix/junk.qpl", "", "", "", "", "failed", "neither a QPX picture", ""},
        {"mix/pic.qpx", "", "12", "30x10", "pic.png", "ok", "", ""},
        {"mix/sub/cut.qpx", "", "12", "30x10", "", "failed", "read failure", ""},
        {"mix/sub/lib.qpl", "A.B", "13", "30x10", "sub/lib/A_B-2.png", "ok", "",
         "renamed: sub/lib/A_B.png is another picture's name"},
        {"mix/sub/lib.qpl", "A_B", "12", "30x10", "sub/lib/A_B.png", "ok", "", ""},
        {"mix/sub/lib.qpl", "C", "12", "30x10", "sub/lib/C.png", "ok", "", ""},
        {"loose.bin", "", "12", "30x10", "loose.png", "ok", "", ""},
    };
    // Folders are taken in name order (junk, pic, then sub's files), a library's pictures
    // in its directory's order, whatever the threads did.
    for (size_t k = 0; k < std::size(want); ++k) {
        const auto &row = rows[k + 1];
        const Want &w = want[k];
        ASSERT_EQ(row.size(), size_t{kColumns}) << k;
        EXPECT_EQ(row[kInput], w.input) << k;
        EXPECT_EQ(row[kPicture], w.picture) << k;
        EXPECT_EQ(row[kMode], w.mode) << k;
        EXPECT_EQ(row[kSize], w.size) << k;
        EXPECT_EQ(row[kOutput], w.output) << k;
        EXPECT_EQ(row[kStatus], w.status) << k;
        EXPECT_NE(row[kError].find(w.error), std::string::npos) << k << ": " << row[kError];
        EXPECT_EQ(row[kNote], w.note) << k;
        if (row[kStatus] == "ok") {
            const std::string png = ReadWholeFile(At("out/" + row[kOutput]));
            EXPECT_EQ(row[kSha256], Sha256Hex(std::span(
                                        reinterpret_cast<const uint8_t *>(png.data()), png.size())))
                << k;
            const auto image = ReadPng("out/" + row[kOutput]);
            EXPECT_EQ(image.width, 30) << k; // the picture's rectangle, not the screen
            EXPECT_EQ(image.height, 10) << k;
        } else {
            EXPECT_TRUE(row[kSha256].empty()) << k;
        }
    }
    EXPECT_FALSE(fs::exists(At("out/sub/cut.png")));
    const std::string json = ReadWholeFile(At("out/manifest.json"));
    EXPECT_NE(json.find("{\"input\":\"mix/sub/lib.qpl\",\"picture\":\"A.B\",\"mode\":13,"
                        "\"width\":30,\"height\":10,\"png_width\":30,\"png_height\":10,"
                        "\"output\":\"sub/lib/A_B-2.png\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"converted\":5,\"failed\":2,\"skipped\":0,\"interrupted\":false}"),
              std::string::npos)
        << json;

    // The same run on one thread writes the same files and the same manifest; without
    // --force nothing is overwritten.
    EXPECT_EQ(Qpx("convert mix loose.bin -r -j 1 -o out").status, 2);
    r = Qpx("convert mix loose.bin -r -j 1 -o again");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadWholeFile(At("again/manifest.csv")), ReadWholeFile(At("out/manifest.csv")));
    EXPECT_EQ(ReadWholeFile(At("again/sub/lib/A_B-2.png")),
              ReadWholeFile(At("out/sub/lib/A_B-2.png")));
    // Without -r a folder gives only its own files.
    r = Qpx("convert mix -o flat");
    EXPECT_EQ(CsvRows(ReadWholeFile(At("flat/manifest.csv"))).size(), 3u);
}

TEST_F(QpxCommand, ConvertShowsAProgressBarOnATerminal) {
    WriteIndexedPng("in.png", 30, 10, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl A=a.qpx B=a.qpx C=a.qpx").status, 0);
    // script(1) runs the command on a terminal of its own.
    const auto run =
        test_support::ProgramRun("/usr/bin/script",
                                 {"-qec", "'" QPX_BINARY "' convert lib.qpl -o out", "typescript"})
            .Environment(test_support::InheritedEnvironment())
            .InFolder(Dir())
            .Run();
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardOutput.find("] 3/3 pictures"), std::string::npos) << run.standardOutput;
}

// A folder as a shared disk may hold it, converted with -r: a FIFO, a device (made when the
// test runs as root), a socket, links that lead nowhere, round in a loop and back up to the
// folder, and a folder that cannot be read (the run is nobody's when the test is root's).
// Every entry is a row of the manifest, the walk goes on past the folder it cannot read,
// the run ends, and every picture that can be read is converted.
TEST_F(QpxCommand, ConvertWalksAHostileFolderToItsEnd) {
    WriteIndexedPng("in.png", 30, 10, 16);
    ASSERT_EQ(Qpx("encode in.png -o pic.qpx").status, 0);
    const fs::path in = At("hostile");
    fs::create_directories(in / "locked");
    fs::create_directories(in / "sub");
    for (const char *copy : {"a.qpx", "locked/hidden.qpx", "sub/b.qpx"})
        fs::copy_file(At("pic.qpx"), in / copy);
    fs::create_symlink("a.qpx", in / "alias.qpx");
    // A link to a picture outside: converted into the output folder, by the link's name.
    fs::create_directories(At("outside"));
    fs::copy_file(At("pic.qpx"), At("outside/x.qpx"));
    fs::create_symlink("../outside/x.qpx", in / "escape.qpx");
    fs::create_symlink("nothing.qpx", in / "gone.qpx");
    fs::create_symlink("self.qpx", in / "self.qpx");
    fs::create_symlink("..", in / "sub" / "up");
    ASSERT_EQ(::mkfifo((in / "fifo.qpx").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (in / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(sock);
    const bool root = ::getuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((in / "device.qpx").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
    }
    fs::permissions(in / "locked", fs::perms::none);

    // Nobody reads the folder and writes the output folder.
    fs::create_directory(At("out"));
    if (root) {
        fs::permissions(Dir(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        ASSERT_EQ(::chown(At("out").c_str(), test_support::kNobody, test_support::kNobody), 0);
    }
    if (const auto why = test_support::WhyUserCannotReach(test_support::kNobody, {Dir()}))
        GTEST_SKIP() << *why;
    const auto run = test_support::ProgramRun(QPX_BINARY, {"convert", "-r", "hostile", "-o", "out"})
                         .InFolder(Dir())
                         .AsUserWhenRoot(test_support::kNobody)
                         .Run();
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    const std::string skipped = root ? "6" : "5";
    // The failure as it is met, then the count.
    EXPECT_EQ(run.standardError, "qpx: hostile/locked: cannot open the folder: permission denied\n"
                                 "qpx: 1 of 5 pictures failed, " +
                                     skipped +
                                     " entries that are not files were skipped; "
                                     "out/manifest.csv says why\n");

    struct Want {
        const char *input, *output, *status, *error;
    };
    std::vector<Want> want = {
        {"hostile/a.qpx", "a.png", "ok", ""},
        {"hostile/alias.qpx", "alias.png", "ok", ""},
        {"hostile/device.qpx", "", "skipped", "it is a device, not a file"},
        {"hostile/escape.qpx", "escape.png", "ok", ""},
        {"hostile/fifo.qpx", "", "skipped", "it is a FIFO (a named pipe), not a file"},
        {"hostile/gone.qpx", "", "skipped", "it is a link that leads nowhere"},
        {"hostile/locked", "", "failed", "cannot open the folder: permission denied"},
        {"hostile/self.qpx", "", "skipped", "it is a link that leads round in a loop"},
        {"hostile/socket", "", "skipped", "it is a socket, not a file"},
        {"hostile/sub/b.qpx", "sub/b.png", "ok", ""},
        {"hostile/sub/up", "", "skipped",
         "it is a link to a folder, and links to folders are not followed"},
    };
    if (!root)
        want.erase(want.begin() + 2);
    const auto rows = CsvRows(ReadWholeFile(At("out/manifest.csv")));
    ASSERT_EQ(rows.size(), want.size() + 1);
    for (size_t k = 0; k < want.size(); ++k) {
        const auto &row = rows[k + 1];
        ASSERT_EQ(row.size(), size_t{kColumns}) << k;
        EXPECT_EQ(row[kInput], want[k].input) << k;
        EXPECT_EQ(row[kOutput], want[k].output) << k;
        EXPECT_EQ(row[kStatus], want[k].status) << k;
        EXPECT_EQ(row[kError], want[k].error) << k;
        if (*want[k].output) {
            EXPECT_EQ(ReadPng("out/" + std::string(want[k].output)).width, 30) << k;
        }
    }
    EXPECT_NE(ReadWholeFile(At("out/manifest.json"))
                  .find("\"converted\":4,\"failed\":1,\"skipped\":" + skipped +
                        ",\"interrupted\":false}"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(At("outside/x.png"))) << "written outside the output folder";
    for (const auto &entry : fs::recursive_directory_iterator(At("out"))) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

// The manifests are written as the pictures are done, oldest input first, through a window
// that moves on: more inputs than the window holds give byte for byte the same manifests
// and files on one thread and on many. Folders of one name in other cases, and the same
// folder in a later folder given, share their output folder, numbered apart.
TEST_F(QpxCommand, ConvertGivesTheSameManifestsOnAnyNumberOfThreadsPastItsWindow) {
    WriteIndexedPng("in.png", 30, 10, 16);
    ASSERT_EQ(Qpx("encode in.png -o pic.qpx").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl A=pic.qpx B=pic.qpx").status, 0);
    const std::string picture = ReadWholeFile(At("pic.qpx"));
    constexpr int kMany = 400; // more than the window of one thread
    for (int n = 0; n < kMany; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "d1/many/%03d.qpx", n);
        fs::create_directories(At(name).parent_path());
        // Every seventh one cut short, every eleventh a library.
        test_support::WriteWholeFile(At(name), n % 7 == 3    ? picture.substr(0, 40)
                                               : n % 11 == 5 ? ReadWholeFile(At("lib.qpl"))
                                                             : picture);
    }
    for (const char *copy : {"d1/Pics/x.qpx", "d1/pics/x.qpx", "d2/pics/x.qpx", "d2/z.qpx"}) {
        fs::create_directories(At(copy).parent_path());
        fs::copy_file(At("pic.qpx"), At(copy));
    }
    const Outcome one = Qpx("convert -r d1 d2 -j 1 -o one");
    const Outcome many = Qpx("convert -r d1 d2 -j 7 -o many");
    EXPECT_EQ(one.status, 1) << one.err;
    EXPECT_EQ(many.status, 1) << many.err;
    // A line for each failure, in input order whatever the threads, then the count.
    const auto lastLine = [](const std::string &text) {
        return text.substr(text.rfind('\n', text.size() - 2) + 1);
    };
    EXPECT_EQ(lastLine(one.err), "qpx: 57 of 435 pictures failed; one/manifest.csv says why\n");
    EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 58);
    EXPECT_EQ(one.err.rfind("qpx: d1/many/003.qpx: read failure", 0), 0u) << one.err;
    EXPECT_EQ(one.err.substr(0, one.err.size() - lastLine(one.err).size()),
              many.err.substr(0, many.err.size() - lastLine(many.err).size()));
    for (const char *manifest : {"manifest.csv", "manifest.json"})
        EXPECT_EQ(ReadWholeFile(At("one") / manifest), ReadWholeFile(At("many") / manifest))
            << manifest;
    EXPECT_EQ(ReadWholeFile(At("one/many/399.png")), ReadWholeFile(At("many/many/399.png")));

    const auto rows = CsvRows(ReadWholeFile(At("one/manifest.csv")));
    ASSERT_EQ(rows.size(), 1u + 435u);
    std::map<std::string, std::string> outputs; // by input and picture
    for (size_t k = 1; k < rows.size(); ++k)
        outputs[rows[k][kInput] + (rows[k][kPicture].empty() ? "" : ":" + rows[k][kPicture])] =
            rows[k][kOutput];
    EXPECT_EQ(outputs["d1/Pics/x.qpx"], "Pics/x.png");
    EXPECT_EQ(outputs["d1/pics/x.qpx"], "pics/x-2.png");
    EXPECT_EQ(outputs["d2/pics/x.qpx"], "pics/x-3.png");
    EXPECT_EQ(outputs["d1/many/005.qpx:B"], "many/005/B.png");
    EXPECT_EQ(outputs["d1/many/003.qpx"], "");
    EXPECT_EQ(outputs["d2/z.qpx"], "z.png");
    // In input order: the folders given in turn, each in name order.
    EXPECT_EQ(rows[1][kInput], "d1/Pics/x.qpx");
    EXPECT_EQ(rows[2][kInput], "d1/many/000.qpx");
    EXPECT_EQ(rows[rows.size() - 3][kInput], "d1/pics/x.qpx");
    EXPECT_EQ(rows[rows.size() - 1][kInput], "d2/z.qpx");
}

// The manifests are the command's own files: one that is a link, a FIFO or a folder is
// refused before anything is converted, with --force too, and left as it is.
TEST_F(QpxCommand, ConvertRefusesManifestsThatAreNotFiles) {
    WriteIndexedPng("in.png", 30, 10, 16);
    ASSERT_EQ(Qpx("encode in.png -o pic.qpx").status, 0);
    test_support::WriteWholeFile(At("elsewhere.txt"), "keep");
    const struct {
        const char *what;
        std::function<void(const fs::path &)> make;
        const char *said;
    } cases[] = {
        {"a link", [](const fs::path &p) { fs::create_symlink("../elsewhere.txt", p); },
         "it is not a regular file"},
        {"a FIFO", [](const fs::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "it is not a regular file"},
        {"a folder", [](const fs::path &p) { fs::create_directory(p); }, "is a folder"},
    };
    for (const auto &c : cases)
        for (const char *manifest : {"manifest.csv", "manifest.json"}) {
            fs::remove_all(At("out"));
            fs::create_directory(At("out"));
            c.make(At("out") / manifest);
            const Outcome r = Qpx("convert pic.qpx -o out --force");
            EXPECT_EQ(r.status, 2) << c.what << " " << manifest;
            ExpectOneLineError(r, c.said);
            EXPECT_FALSE(fs::exists(At("out/pic.png"))) << c.what << " " << manifest;
            EXPECT_EQ(ReadWholeFile(At("elsewhere.txt")), "keep");
        }
}

TEST_F(QpxCommand, AspectStretchesTheScreenToFourThree) {
    WriteIndexedPng("in.png", 30, 10, 16);
    ASSERT_EQ(Qpx("encode in.png -o m13.qpx --mode 13").status, 0);
    ASSERT_EQ(Qpx("encode in.png -o m9.qpx --mode 9").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl A=m13.qpx").status, 0);
    const PngCase cases[] = {
        {"render m13.qpx -o r.png", "r.png", 320, 200},
        {"render m13.qpx -o r.png --aspect", "r.png", 640, 480},
        {"render m9.qpx -o r.png --aspect --rgb", "r.png", 640, 480},
        {"extract lib.qpl -d x --aspect", "x/A.png", 640, 480},
        {"convert m13.qpx -o c --aspect", "c/m13.png", 60, 24},
        {"convert m13.qpx -o c --aspect --screen", "c/m13.png", 640, 480},
        {"convert m9.qpx -o c --aspect", "c/m9.png", 30, 13},
    };
    ExpectPngSizes(cases);
    // Rows repeat: mode 13's top row appears in the first two or three rows of the PNG.
    ASSERT_EQ(Qpx("render m13.qpx -o plain.png --force").status, 0);
    ASSERT_EQ(Qpx("render m13.qpx -o tall.png --aspect --force").status, 0);
    const auto plain = ReadPng("plain.png"), tall = ReadPng("tall.png");
    for (int x = 0; x < 640; ++x)
        ASSERT_EQ(tall.pixels[2 * 640 + x], plain.pixels[x / 2]) << x;
}

TEST_F(QpxCommand, ThumbnailIsThePictureInItsColoursOrNothing) {
    // A mode 13 picture of two colours of its own palette, left half and right half.
    png::Image frame;
    frame.width = 80;
    frame.height = 40;
    frame.indexed = true;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            frame.pixels.push_back(x < 40 ? 0 : 1);
    frame.palette.resize(256);
    frame.palette[0] = {255, 0, 0};
    frame.palette[1] = {0, 0, 255};
    Write("in.png", png::EncodePng(frame));
    ASSERT_EQ(Qpx("encode in.png -o pic.qpx --mode 13 --palette --home 100,50").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl FIRST=pic.qpx").status, 0);
    for (const char *input : {"pic.qpx", "lib.qpl"}) {
        const Outcome r = Qpx(std::string("thumbnail -s 64 ") + input + " thumb.png");
        ASSERT_EQ(r.status, 0) << input << ": " << r.err;
        // 80 x 40 of a 320 x 200 screen is 160 x 96 at 4:3, shrunk to fit 64: 64 x 38.
        const auto png = ReadPng("thumb.png");
        EXPECT_FALSE(png.indexed);
        EXPECT_EQ(png.width, 64) << input;
        EXPECT_EQ(png.height, 38) << input;
        const auto pixel = [&](int x, int y) {
            const size_t at = 3 * (static_cast<size_t>(y) * png.width + x);
            return std::array<uint8_t, 3>{png.pixels[at], png.pixels[at + 1], png.pixels[at + 2]};
        };
        EXPECT_EQ(pixel(5, 20), (std::array<uint8_t, 3>{255, 0, 0})) << input;
        EXPECT_EQ(pixel(60, 20), (std::array<uint8_t, 3>{0, 0, 255})) << input;
    }
    std::string cut = ReadWholeFile(At("pic.qpx"));
    cut.resize(cut.size() - 10);
    Write("cut.qpx", Bytes(cut.begin(), cut.end()));
    for (const char *input : {"cut.qpx", "missing.qpx", "in.png"}) {
        const Outcome r = Qpx(std::string("thumbnail -s 64 ") + input + " none.png");
        EXPECT_NE(r.status, 0) << input;
        EXPECT_FALSE(fs::exists(At("none.png"))) << input;
        EXPECT_TRUE(std::none_of(fs::directory_iterator(Dir()), fs::directory_iterator(),
                                 [](const auto &e) {
                                     return e.path().filename().string().find("none.png") !=
                                            std::string::npos;
                                 }))
            << input << ": a partial file is left";
    }
}

TEST_F(QpxCommand, ViewPagesThroughALibraryAsRenderDrawsIt) {
    WriteIndexedPng("in.png", 30, 10, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    ASSERT_EQ(Qpx("encode in.png -o b.qpx --mode 13 --home 50,20").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl A=a.qpx B=b.qpx").status, 0);
    ASSERT_EQ(Qpx("render lib.qpl A -o a.png --load-palette").status, 0);
    ASSERT_EQ(Qpx("render lib.qpl B -o b.png --load-palette").status, 0);
    // Past the last picture and before the first nothing changes; Esc ends.
    Outcome r = Qpx("view lib.qpl --headless --keys 'PgUp PgDn PgDn PgUp Esc' --shots shots");
    ASSERT_EQ(r.status, 0) << r.err;
    const char *shown[] = {"a", "a", "b", "b", "a", "a"};
    for (int k = 0; k < 6; ++k) {
        char shot[32];
        std::snprintf(shot, sizeof shot, "shots/%04d.png", k + 1);
        EXPECT_EQ(ReadPng(shot).pixels, ReadPng(std::string(shown[k]) + ".png").pixels) << shot;
    }
    const std::string events = ReadWholeFile(At("shots/events.txt"));
    EXPECT_NE(events.find("picture B in mode 13"), std::string::npos) << events;
    // From a picture named on the command line; a picture file alone.
    r = Qpx("view lib.qpl b --headless --keys Esc --shots from-b");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng("from-b/0001.png").pixels, ReadPng("b.png").pixels);
    r = Qpx("view a.qpx --headless --keys 'PgDn Esc' --shots file");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng("file/0002.png").pixels, ReadPng("a.png").pixels);
    // A library on standard input reaches the viewer whole (a qpx linked whole hands view
    // over to qpx-windowed before it reads anything).
    r = Qpx("view - --headless --keys 'PgDn Esc' --shots piped", "lib.qpl");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng("piped/0002.png").pixels, ReadPng("b.png").pixels);
    r = Qpx("view lib.qpl C --headless --keys Esc");
    EXPECT_EQ(r.status, 1);
    ExpectOneLineError(r, "no picture named C in lib.qpl");
    r = Qpx("view lib.qpl --headless --scale 99");
    EXPECT_EQ(r.status, 2);
    ExpectOneLineError(r, "--scale");
}

// ---- a library named by NAME, palettes, what was drawn, outputs in the way, messages ----

// An indexed PNG one row of `colours` pixels high and wide, pixel x holding value x, with
// the palette `palette` (its first `colours` entries).
void WriteRampPng(const fs::path &path, int colours, const std::array<pc::Rgb6, 256> &palette) {
    png::Image frame;
    frame.width = colours;
    frame.height = 2;
    frame.indexed = true;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < colours; ++x)
            frame.pixels.push_back(static_cast<uint8_t>(x));
    std::transform(palette.begin(), palette.begin() + (colours <= 16 ? 16 : 256),
                   std::back_inserter(frame.palette), pc::ScaleColour);
    const auto png = png::EncodePng(frame);
    test_support::WriteWholeFile(path, std::string(png.begin(), png.end()));
}

using Rgb8 = std::array<uint8_t, 3>;

// The colour a PNG shows at x, y: through its palette when it is indexed.
Rgb8 ShownAt(const png::Image &png, int x, int y) {
    const size_t at = static_cast<size_t>(y) * png.width + x;
    if (png.indexed)
        return png.palette.at(png.pixels.at(at));
    return {png.pixels.at(3 * at), png.pixels.at(3 * at + 1), png.pixels.at(3 * at + 2)};
}

// Colours of their own for raw values 0-15, each exactly a 6-bit level.
std::array<pc::Rgb6, 256> OwnColours() {
    std::array<pc::Rgb6, 256> colours{};
    for (int v = 0; v < 16; ++v)
        colours[v] = {static_cast<uint8_t>(4 * v), static_cast<uint8_t>(63 - 4 * v),
                      static_cast<uint8_t>(v)};
    return colours;
}

std::array<pc::Rgb6, 256> StandardMode12Colours() {
    pc::VideoAdapter adapter;
    adapter.SetMode(pc::ScreenMode::Vga640x480);
    std::array<pc::Rgb6, 256> colours{};
    for (int v = 0; v < 16; ++v)
        colours[v] = adapter.ColourOfPixelValue(static_cast<uint8_t>(v));
    return colours;
}

std::array<pc::Rgb6, 256> GreyColours() {
    std::array<pc::Rgb6, 256> colours{};
    for (int v = 0; v < 16; ++v) {
        const auto level = static_cast<uint8_t>(viewer::GreyLevel(v));
        colours[v] = {level, level, level};
    }
    return colours;
}

// Sets the byte at `offset` of a file.
void Poke(const fs::path &path, size_t offset, uint8_t value) {
    std::string bytes = ReadWholeFile(path);
    bytes.at(offset) = static_cast<char>(value);
    test_support::WriteWholeFile(path, bytes);
}

void Shorten(const fs::path &path, size_t lengthBytes) {
    std::string bytes = ReadWholeFile(path);
    bytes.resize(lengthBytes);
    test_support::WriteWholeFile(path, bytes);
}

// With NAME the user says the file is a library: it is opened as the library opens it,
// whatever the content test would make of it, and what the library reports is said, with
// status 1 and the screen as the library left it. Without NAME the content test decides,
// and says when its verdict is a guess.
TEST_F(QpxCommand, ANameOpensTheFileAsTheLibraryWould) {
    WriteIndexedPng("in.png", 20, 6, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    WriteIndexedPng("big.png", 200, 60, 16);
    ASSERT_EQ(Qpx("encode big.png -o big.qpx").status, 0); // a picture longer than 606 bytes
    ASSERT_EQ(Qpx("pack lib.qpl ONE=a.qpx TWO=a.qpx").status, 0);
    ASSERT_EQ(Qpx("render lib.qpl ONE -o want.png --fill 5").status, 0);
    // Damaged directories, each of which the content test takes for a picture.
    fs::copy_file(At("lib.qpl"), At("zero.qpl"));
    Poke(At("zero.qpl"), 0, 0); // an entry count of 0: no entry is looked at
    fs::copy_file(At("lib.qpl"), At("many.qpl"));
    Poke(At("many.qpl"), 0, 60); // above 50: the 50 slots are looked at
    fs::copy_file(At("lib.qpl"), At("short.qpl"));
    Shorten(At("short.qpl"), 300); // shorter than a directory: the library cannot open it
    for (const char *file : {"zero.qpl", "many.qpl", "short.qpl"}) {
        const Outcome r = Qpx(std::string("info ") + file);
        EXPECT_NE(r.out.find("picture, a guess from its content"), std::string::npos)
            << file << ": " << r.out;
    }
    struct Case {
        const char *args;
        int status;
        const char *said; // on standard error; empty: nothing
    };
    const Case cases[] = {
        {"render zero.qpl ONE -o out.png --fill 5", 1, "qpx: no picture named ONE in zero.qpl\n"},
        {"render many.qpl ONE -o out.png --fill 5", 0, ""},
        {"render short.qpl ONE -o out.png --fill 5", 1,
         "qpx: short.qpl is shorter than a library directory (606 bytes)\n"},
        {"info zero.qpl ONE", 1, "qpx: no picture named ONE in zero.qpl\n"},
        {"info many.qpl TWO", 0, ""},
        {"info short.qpl ONE", 1,
         "qpx: short.qpl is shorter than a library directory (606 bytes)\n"},
        // A file with the mark QPX is a picture for certain: the library's word, and a hint.
        {"render big.qpx ONE -o out.png --fill 5", 1,
         "qpx: no picture named ONE in big.qpx (it is a picture file, not a library: it begins "
         "with the mark QPX; give no NAME to show it)\n"},
        // Without NAME the content test stands, and says its verdict is a guess.
        {"render lib.qpl -o out.png", 2,
         "qpx: lib.qpl is a library (a guess from its content: its directory makes sense): give "
         "the name of one of its pictures (it holds ONE, TWO)\n"},
    };
    for (const auto &c : cases) {
        fs::remove(At("out.png"));
        const Outcome r = Qpx(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_EQ(r.err, c.said) << c.args;
        if (std::string(c.args).starts_with("render") && c.status != 2) {
            // The screen is written in every case: the picture, or the fill left untouched.
            const auto out = ReadPng("out.png");
            if (c.status == 0)
                EXPECT_EQ(out.pixels, ReadPng("want.png").pixels) << c.args;
            else
                EXPECT_TRUE(std::all_of(out.pixels.begin(), out.pixels.end(), [](uint8_t v) {
                    return v == 5;
                })) << c.args;
        }
    }
    // The viewer shows the library's failure too, and ends with status 1.
    const Outcome r = Qpx("view zero.qpl ONE --headless --keys Esc --shots shots");
    EXPECT_EQ(r.status, 1) << r.err;
    ExpectOneLineError(r, "no picture named ONE in zero.qpl");
}

// The colours every command shows pictures in: the mode's standard colours, the catalogue's
// grey palette or a palette file's, loaded before drawing, with a picture's own palette
// block on top unless --no-palette is given; the raw values never change.
TEST_F(QpxCommand, EveryCommandShowsTheColoursItIsGiven) {
    const auto own = OwnColours(), standard = StandardMode12Colours(), grey = GreyColours();
    WriteRampPng(At("ramp.png"), 16, own);
    ASSERT_EQ(Qpx("encode ramp.png -o plain.qpx --keep-indices").status, 0);
    ASSERT_EQ(Qpx("encode ramp.png -o own.qpx --palette").status, 0); // its own block
    ASSERT_EQ(Qpx("pack lib.qpl PLAIN=plain.qpx OWN=own.qpx").status, 0);
    // The same colours as a text palette (8-bit, with a comment and a colour's name) and as a
    // palette PNG.
    std::string text = "GIMP Palette\nName: own\n# red green blue\n";
    for (int v = 0; v < 16; ++v) {
        const Rgb8 c = pc::ScaleColour(own[v]);
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + "\t" + std::to_string(c[2]) +
                " colour " + std::to_string(v) + "\n";
    }
    test_support::WriteWholeFile(At("own.gpl"), text);
    WriteRampPng(At("own-palette.png"), 16, own);

    struct Case {
        const char *args;
        const char *png;
        const std::array<pc::Rgb6, 256> *shown; // the colour of raw value v at x = v
    };
    const Case cases[] = {
        {"render plain.qpx --rgb -o r.png", "r.png", &standard},
        {"render plain.qpx --rgb --palette default -o r.png", "r.png", &standard},
        {"render plain.qpx --rgb --palette grey -o r.png", "r.png", &grey},
        {"render plain.qpx --rgb --palette own.gpl -o r.png", "r.png", &own},
        {"render plain.qpx --rgb --palette own-palette.png -o r.png", "r.png", &own},
        {"render plain.qpx --palette grey -o r.png", "r.png", &grey}, // indexed: its palette
        // A picture's own block comes on top of the screen's colours, as the library loads it.
        {"render own.qpx --rgb -o r.png", "r.png", &own},
        {"render own.qpx --rgb --load-palette -o r.png", "r.png", &own},
        {"render own.qpx --rgb --palette grey -o r.png", "r.png", &own},
        {"render own.qpx --rgb --no-palette -o r.png", "r.png", &standard},
        {"render own.qpx --rgb --palette grey --no-palette -o r.png", "r.png", &grey},
        {"render own.qpx -o r.png", "r.png", &own},
        // Every other command that shows colours takes the same options.
        {"extract lib.qpl -d x --palette grey", "x/PLAIN.png", &grey},
        {"extract lib.qpl -d x", "x/OWN.png", &own},
        {"extract lib.qpl -d x --no-palette", "x/OWN.png", &standard},
        {"convert plain.qpx -o c --rgb --palette own.gpl", "c/plain.png", &own},
        {"convert lib.qpl -o c --palette grey --no-palette", "c/lib/OWN.png", &grey},
        {"thumbnail plain.qpx t.png --palette grey", "t.png", &grey},
        {"thumbnail own.qpx t.png --no-palette", "t.png", &standard},
        {"view plain.qpx --palette grey --headless --keys Esc --shots v", "v/0001.png", &grey},
        {"view lib.qpl OWN --headless --keys Esc --shots v", "v/0001.png", &own},
    };
    for (const auto &c : cases) {
        for (const char *made : {"r.png", "x", "c", "t.png", "v"})
            fs::remove_all(At(made));
        const Outcome r = Qpx(c.args);
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        const auto png = ReadPng(c.png);
        for (int v = 0; v < 16; ++v)
            EXPECT_EQ(ShownAt(png, v, 0), pc::ScaleColour((*c.shown)[v]))
                << c.args << ", value " << v;
        if (png.indexed) { // the raw values, whatever colours they show
            for (int v = 0; v < 16; ++v)
                EXPECT_EQ(png.pixels[v], v) << c.args;
        }
    }
    // --load-palette and --no-palette contradict each other.
    const Outcome both = Qpx("render own.qpx -o r.png --force --load-palette --no-palette");
    EXPECT_EQ(both.status, 2);
    ExpectOneLineError(both, "excludes");
}

// A palette file that cannot be read or holds no palette is said, naming the file (and the
// line), before anything is drawn: status 2 in every command.
TEST_F(QpxCommand, APaletteFileThatIsNoneIsSaid) {
    WriteIndexedPng("in.png", 8, 2, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    std::vector<uint8_t> rgb(3 * 4, 200);
    Write("rgb.png", png::EncodePng(png::Image{2, 2, false, rgb, {}}));
    test_support::WriteWholeFile(At("short.pal"), "10 20 30\n1 2\n");
    test_support::WriteWholeFile(At("high.pal"), "256 0 0\n");
    test_support::WriteWholeFile(At("word.pal"), "10 20 blue\n");
    test_support::WriteWholeFile(At("empty.pal"), "# no colour yet\n\n");
    std::string many;
    for (int k = 0; k < 257; ++k)
        many += "1 2 3\n";
    test_support::WriteWholeFile(At("many.pal"), many);
    struct Case {
        const char *palette, *said;
    };
    const Case cases[] = {
        {"none.pal", "--palette: cannot read none.pal: no such file"},
        {"short.pal", "--palette: short.pal: line 2: a colour is R G B, three whole numbers"},
        {"high.pal", "high.pal: line 1: a colour is R G B"},
        {"word.pal", "word.pal: line 1: a colour is R G B"},
        {"empty.pal", "empty.pal: no colour in it"},
        {"many.pal", "many.pal: line 257: more than 256 colours"},
        {"rgb.png", "rgb.png: a PNG without a palette"},
    };
    for (const auto &c : cases)
        for (const char *command : {"render a.qpx -o out.png", "convert a.qpx -o c"}) {
            const std::string args = std::string(command) + " --palette " + c.palette;
            const Outcome r = Qpx(args);
            EXPECT_EQ(r.status, 2) << args;
            ExpectOneLineError(r, c.said);
            EXPECT_FALSE(fs::exists(At("out.png")) || fs::exists(At("c"))) << args;
        }
}

// What the tool drew, and why a screen stayed blank: the picture library reads a picture's
// header in mode 3 and gives back success, but it has no writer for Hercules graphics and
// draws nothing; qpx says so, with status 1, where it would otherwise report a picture.
TEST_F(QpxCommand, AScreenThatStaysBlankIsSaidSo) {
    WriteIndexedPng("in.png", 20, 6, 2);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    fs::copy_file(At("a.qpx"), At("h.qpx"));
    Poke(At("h.qpx"), 4, 3); // the info byte: made for mode 3, which encode refuses to make
    ASSERT_EQ(Qpx("pack lib.qpl H=h.qpx A=a.qpx").status, 0);
    fs::copy_file(At("h.qpx"), At("cut.qpx"));
    Shorten(At("cut.qpx"), 50); // even its header is cut: that is the failure then
    const std::string blank =
        "drawn in mode 3 (Hercules graphics), where the picture library draws nothing";
    EXPECT_NE(Qpx("info h.qpx")
                  .out.find("made for mode 3, where the picture library draws "
                            "nothing"),
              std::string::npos);
    struct Case {
        const char *args;
        const char *said;
    };
    const Case cases[] = {
        {"render h.qpx -o out.png --fill 1", "h.qpx: "},
        {"render a.qpx --mode 3 -o out.png --fill 1", "a.qpx: "},
        {"render lib.qpl H -o out.png --fill 1", "lib.qpl: picture H: "},
        {"render cut.qpx -o out.png --fill 1", "cut.qpx: read failure (errorCode 1)"},
        {"extract lib.qpl -d x", "lib.qpl: picture H: "},
        {"thumbnail h.qpx out.png", "h.qpx: "},
        {"view h.qpx --headless --keys Esc --shots v", "h.qpx: "},
    };
    for (const auto &c : cases) {
        for (const char *made : {"out.png", "x", "v"})
            fs::remove_all(At(made));
        const Outcome r = Qpx(c.args);
        EXPECT_EQ(r.status, 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(std::string("qpx: ") + c.said), std::string::npos)
            << c.args << ": " << r.err;
        if (std::string(c.said).ends_with(": ")) {
            EXPECT_NE(r.err.find(std::string(c.said) + blank), std::string::npos) << r.err;
        }
    }
    // render writes the screen as the library left it: its fill, untouched.
    Qpx("render h.qpx -o out.png --fill 1 --force");
    const auto out = ReadPng("out.png");
    EXPECT_EQ(out.width, 720);
    EXPECT_TRUE(
        std::all_of(out.pixels.begin(), out.pixels.end(), [](uint8_t v) { return v == 1; }));
    // extract goes on with the others; the thumbnail writes nothing.
    EXPECT_NE(Qpx("extract lib.qpl -d x --force").err.find("1 of 2 pictures failed in lib.qpl"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(At("x/A.png")));
    Qpx("thumbnail h.qpx none.png");
    EXPECT_FALSE(fs::exists(At("none.png")));
    // convert records it as the picture's failure.
    EXPECT_EQ(Qpx("convert h.qpx a.qpx -o c").status, 1);
    const auto rows = CsvRows(ReadWholeFile(At("c/manifest.csv")));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][kStatus], "failed");
    EXPECT_NE(rows[1][kError].find(blank), std::string::npos) << rows[1][kError];
    EXPECT_EQ(rows[2][kStatus], "ok");
}

// A thumbnail named "-" goes to standard output, as in every command.
TEST_F(QpxCommand, ThumbnailToStandardOutput) {
    WriteIndexedPng("in.png", 20, 6, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    const Outcome r = Qpx("thumbnail a.qpx -", "", "thumb.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(At("-")));
    const auto png = ReadPng("thumb.png");
    EXPECT_EQ(png.width, 20);
    EXPECT_EQ(png.height, 6);
}

// The viewer shows a picture that cannot be drawn as the library left the screen, with
// why written over its bottom rows, says it on standard error and in the shots' events,
// and ends with status 1 whatever else was shown.
TEST_F(QpxCommand, ViewShowsAFailureAndEndsSayingSo) {
    WriteIndexedPng("in.png", 64, 64, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx --parcel-bytes 600").status, 0);
    fs::copy_file(At("a.qpx"), At("cut.qpx"));
    Shorten(At("cut.qpx"), fs::file_size(At("a.qpx")) - 1); // the last parcel cut short
    ASSERT_EQ(Qpx("pack lib.qpl GOOD=a.qpx").status, 0);
    ASSERT_EQ(Qpx("render cut.qpx -o cut.png").status, 1);
    ASSERT_EQ(Qpx("render a.qpx -o good.png").status, 0);
    test_support::WriteWholeFile(At("cut.qpl"), ReadWholeFile(At("lib.qpl")) + "");
    Shorten(At("cut.qpl"), fs::file_size(At("lib.qpl")) - 1);

    Outcome r = Qpx("view cut.qpx --headless --keys Esc --shots v");
    EXPECT_EQ(r.status, 1);
    ExpectOneLineError(r, "cut.qpx: read failure (errorCode 1)");
    EXPECT_NE(ReadWholeFile(At("v/events.txt"))
                  .find("cut.qpx in mode 12 failed: cut.qpx: read "
                        "failure"),
              std::string::npos)
        << ReadWholeFile(At("v/events.txt"));
    // Above the message the screen is as render leaves it; the message's rows are not.
    const auto shot = ReadPng("v/0001.png"), rendered = ReadPng("cut.png");
    ASSERT_EQ(shot.pixels.size(), rendered.pixels.size());
    const size_t messageStart = static_cast<size_t>(480 - 16) * 640;
    EXPECT_TRUE(
        std::equal(shot.pixels.begin(), shot.pixels.begin() + 64 * 640, rendered.pixels.begin()));
    const std::set<uint8_t> messageValues(shot.pixels.begin() + messageStart, shot.pixels.end());
    EXPECT_EQ(messageValues, (std::set<uint8_t>{0, 15})) << "black band, white letters";

    // A library whose only picture fails, paged away from and back to: still status 1.
    r = Qpx("view cut.qpl --headless --keys 'PgDn PgUp Esc' --shots w");
    EXPECT_EQ(r.status, 1) << r.err;
    // A good picture ends with 0.
    r = Qpx("view lib.qpl --headless --keys Esc --shots g");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng("g/0001.png").pixels, ReadPng("good.png").pixels);
    // A library the library cannot open is a window with that failure.
    Shorten(At("cut.qpl"), 100);
    r = Qpx("view cut.qpl --headless --keys Esc --shots s");
    EXPECT_EQ(r.status, 1);
    ExpectOneLineError(r, "cut.qpl");
    EXPECT_TRUE(fs::exists(At("s/0001.png")));
}

// One rule for an output that is in the way (a file there and no --force): status 2 and
// nothing written, in every command; extract checks all its PNGs before it draws any.
// Only the thumbnail, which a file manager asks for, replaces its output.
TEST_F(QpxCommand, AnOutputInTheWayIsStatus2Everywhere) {
    WriteIndexedPng("in.png", 8, 8, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl A=a.qpx B=a.qpx").status, 0);
    fs::create_directory(At("x"));
    struct Case {
        const char *args;
        const char *inTheWay;
        int status;
    };
    const Case cases[] = {
        {"render a.qpx -o out.png", "out.png", 2}, {"encode in.png -o out.qpx", "out.qpx", 2},
        {"pack out.qpl A=a.qpx", "out.qpl", 2},    {"extract lib.qpl -d x", "x/B.png", 2},
        {"thumbnail a.qpx out.png", "out.png", 0},
    };
    for (const auto &c : cases) {
        test_support::WriteWholeFile(At(c.inTheWay), "old");
        const Outcome r = Qpx(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        if (c.status == 2) {
            ExpectOneLineError(r, std::string(c.inTheWay) + " exists already");
            EXPECT_EQ(ReadWholeFile(At(c.inTheWay)), "old") << c.args;
        } else {
            EXPECT_NE(ReadWholeFile(At(c.inTheWay)), "old") << c.args;
        }
        fs::remove(At(c.inTheWay));
    }
    EXPECT_FALSE(fs::exists(At("x/A.png"))) << "extract wrote before it found B.png in the way";
    // convert, which goes on with the other pictures, records the picture's failure and
    // ends with status 2 all the same.
    fs::create_directory(At("c"));
    test_support::WriteWholeFile(At("c/a.png"), "old");
    const Outcome r = Qpx("convert a.qpx lib.qpl -o c");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(ReadWholeFile(At("c/a.png")), "old");
    EXPECT_TRUE(fs::exists(At("c/lib/B.png")));
    const auto rows = CsvRows(ReadWholeFile(At("c/manifest.csv")));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[1][kError].find("c/a.png exists already"), std::string::npos) << rows[1][kError];
}

// Every message begins with the program's name and names the file it is about, with a
// library's picture where there is one; a missing file is said in one way by every command;
// an option nobody knows is said to be unknown.
TEST_F(QpxCommand, EveryMessageNamesTheProgramAndTheFile) {
    WriteIndexedPng("in.png", 40, 40, 16);
    ASSERT_EQ(Qpx("encode in.png -o a.qpx --parcel-bytes 500").status, 0);
    ASSERT_EQ(Qpx("pack lib.qpl FIRST=a.qpx THIRD=a.qpx").status, 0);
    fs::copy_file(At("a.qpx"), At("cut.qpx"));
    Shorten(At("cut.qpx"), fs::file_size(At("a.qpx")) - 100);
    fs::copy_file(At("lib.qpl"), At("cut.qpl"));
    Shorten(At("cut.qpl"), fs::file_size(At("lib.qpl")) - 100);
    ASSERT_EQ(Qpx("pack one.qpl ONLY=a.qpx").status, 0);
    Shorten(At("one.qpl"), fs::file_size(At("one.qpl")) - 100);
    struct Case {
        const char *args;
        int status;
        const char *said; // every line of standard error holds it, after "qpx: "
    };
    const Case cases[] = {
        {"render cut.qpx -o out.png --force", 1, "cut.qpx: read failure (errorCode 1)"},
        {"render cut.qpl THIRD -o out.png --force", 1, "cut.qpl: picture THIRD: read failure"},
        {"thumbnail cut.qpx out.png", 1, "cut.qpx: read failure"},
        {"extract cut.qpl -d e --force", 1, "cut.qpl"},
        {"extract one.qpl -d e --force", 1, "one.qpl"},
        {"pack out.qpl A=cut.qpx --force", 2, "cut.qpx is not a whole picture"},
        {"encode cut.qpx -o out.qpx --force", 2, "cut.qpx is not a PNG image"},
        // A missing file, in every command's words the same.
        {"render none.qpx -o out.png", 2, "cannot read none.qpx: no such file"},
        {"render none.qpl ONE -o out.png", 2, "cannot read none.qpl: no such file"},
        {"info none.qpx", 2, "cannot read none.qpx: no such file"},
        {"extract none.qpx", 2, "cannot read none.qpx: no such file"},
        {"thumbnail none.qpx out.png", 2, "cannot read none.qpx: no such file"},
        {"view none.qpx --headless", 2, "cannot read none.qpx: no such file"},
        {"encode none.qpx -o out.qpx", 2, "cannot read none.qpx: no such file"},
        {"pack out.qpl A=none.qpx", 2, "cannot read none.qpx: no such file"},
        {"render a.qpx -o out.png --palette none.qpx", 2, "cannot read none.qpx: no such file"},
        // Options that neither the program nor the command knows.
        {"--bogus", 2, "unknown option --bogus"},
        {"-v", 2, "unknown option -v"},
        {"render --bogus a.qpx -o out.png", 2, "render: unknown option --bogus"},
        {"render --bogus", 2, "render: unknown option --bogus"},
    };
    for (const auto &c : cases) {
        fs::remove(At("out.png"));
        const Outcome r = Qpx(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        std::istringstream lines(r.err);
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            ++count;
            EXPECT_EQ(line.rfind("qpx: ", 0), 0u) << c.args << ": " << line;
            EXPECT_NE(line.find(c.said), std::string::npos) << c.args << ": " << line;
        }
        EXPECT_GT(count, 0) << c.args;
    }
    // One of one: in the singular.
    EXPECT_NE(Qpx("extract one.qpl -d e --force").err.find("1 of 1 picture failed in one.qpl"),
              std::string::npos);
}

} // namespace
} // namespace qpx
