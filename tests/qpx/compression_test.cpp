// --compression fast|best, as a user gives it to render, extract and convert: the same
// pictures either way, best never the larger and much the smaller on the demo pages, fast
// the default to the byte, the manifests following the bytes written, and any other word
// refused before anything is written.
#include "png/png_file.h"
#include "qpx/convert_manifest.h"
#include "qpx/sha256.h"
#include "tests/qpx/manifest_columns.h"
#include "tests/qpx/qpx_in_folder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace qpx {
namespace {

namespace fs = std::filesystem;
using namespace manifest_columns;
using test_support::ReadWholeFile;

constexpr const char *kLibrary = "'" QPX_DEMO_LIBRARY "'";
constexpr const char *kPages[] = {"PAGE0", "PAGE1", "PAGE2"};

class Compression : public QpxInFolder {
protected:
    Compression() : QpxInFolder("qpx-compression") {}
};

png::Image Decoded(const std::string &bytes) {
    const auto image =
        png::DecodePng(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    EXPECT_TRUE(image) << image.Error();
    return image ? *image : png::Image{};
}

// The same picture: its size, its kind, its palette and every pixel.
void ExpectSamePicture(const std::string &best, const std::string &fast, const std::string &what) {
    const png::Image b = Decoded(best), f = Decoded(fast);
    EXPECT_EQ(b.width, f.width) << what;
    EXPECT_EQ(b.height, f.height) << what;
    EXPECT_EQ(b.indexed, f.indexed) << what;
    EXPECT_EQ(b.palette, f.palette) << what;
    EXPECT_TRUE(b.pixels == f.pixels) << what << ": the pixels differ";
    EXPECT_LE(best.size(), fast.size()) << what;
}

std::string Sha256Of(const std::string &bytes) {
    return Sha256Hex(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
}

// A demo page drawn in every screen mode, indexed and in true colour, and stretched to 4:3:
// the best PNG holds the fast one's picture. In the pages' own mode it is at least a sixth
// smaller (about a quarter indexed, a third in true colour).
TEST_F(Compression, BestHoldsTheSamePictureInEveryMode) {
    for (const char *mode : {"1", "2", "3", "7", "8", "9", "12", "13", ""})
        for (const char *kind : {"", " --rgb", " --aspect", " --rgb --aspect"}) {
            const std::string render = std::string("render ") + kLibrary + " PAGE1" +
                                       (*mode ? std::string(" --mode ") + mode : "") + kind;
            // Mode 3 has no writer: the screen, blank, is written all the same (status 1).
            const Outcome f = Qpx(render + " -o fast.png --force");
            const Outcome b = Qpx(render + " -o best.png --force --compression best");
            EXPECT_EQ(f.status, std::string(mode) == "3" ? 1 : 0) << render << ": " << f.err;
            EXPECT_EQ(b.status, f.status) << b.err;
            const std::string best = ReadWholeFile(At("best.png"));
            const std::string fast = ReadWholeFile(At("fast.png"));
            ExpectSamePicture(best, fast, render);
            if (!*mode) {
                EXPECT_LT(best.size() * 6, fast.size() * 5) << render;
            }
        }
}

// extract and convert, whose PNGs come each their own way (the whole screen, the picture's
// rectangle, true colour, stretched): the same files with the same pictures. The manifest's
// SHA-256 is that of the bytes written, its other columns as the fast run's, and the options
// it records say best, so that --resume keeps best PNGs only for a best run.
TEST_F(Compression, ExtractAndConvertWriteTheSamePictures) {
    Run(std::string("extract ") + kLibrary + " -d fast");
    Run(std::string("extract ") + kLibrary + " -d best --compression best");
    const auto fastFiles = FilesBelow("fast"), bestFiles = FilesBelow("best");
    ASSERT_EQ(bestFiles.size(), std::size(kPages));
    for (const auto &[name, bytes] : bestFiles) {
        ASSERT_TRUE(fastFiles.count(name)) << name;
        ExpectSamePicture(bytes, fastFiles.at(name), "extract " + name);
    }
    for (const char *options : {"", " --rgb", " --screen", " --aspect --rgb", " --pixel-aspect"}) {
        SCOPED_TRACE(options);
        fs::remove_all(At("fast"));
        fs::remove_all(At("best"));
        const std::string convert = std::string("convert ") + kLibrary + " -j 2" + options;
        Run(convert + " -o fast");
        Run(convert + " -o best --compression best");
        const auto fastRows = Rows("fast"), bestRows = Rows("best");
        ASSERT_EQ(bestRows.size(), std::size(kPages) + 1);
        ASSERT_EQ(fastRows.size(), bestRows.size());
        for (size_t k = 1; k < bestRows.size(); ++k) {
            auto best = bestRows[k], fast = fastRows[k];
            ASSERT_EQ(best.size(), size_t{kColumns});
            const std::string bestPng = ReadWholeFile(At("best") / best[kOutput]);
            EXPECT_EQ(best[kSha256], Sha256Of(bestPng)) << best[kOutput];
            ExpectSamePicture(bestPng, ReadWholeFile(At("fast") / fast[kOutput]), best[kOutput]);
            EXPECT_NE(best[kSha256], fast[kSha256]);
            best[kSha256] = fast[kSha256] = "";
            EXPECT_EQ(best, fast);
        }
        const std::string recorded =
            *options ? std::string(options + 1) + " --compression best" : "--compression best";
        const std::string json = ReadWholeFile(At("best/manifest.json"));
        EXPECT_NE(json.find("\"options\":\"" + recorded + "\""), std::string::npos) << json;
    }
    // The same run again keeps every picture; a fast one compares and finds other bytes.
    const Outcome again = Qpx(std::string("convert ") + kLibrary +
                              " -j 2 --pixel-aspect -o best --resume --compression best");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("3 pictures were there already and kept"), std::string::npos)
        << again.err;
    const Outcome fast =
        Qpx(std::string("convert ") + kLibrary + " -j 2 --pixel-aspect -o best --resume");
    EXPECT_EQ(fast.status, 2) << fast.err;
    EXPECT_NE(fast.err.find("does not say the run was made with the same options"),
              std::string::npos)
        << fast.err;
    EXPECT_NE(fast.err.find("holds another picture"), std::string::npos) << fast.err;
}

// fast is the default: naming it writes the same bytes, manifests and all. Any other word
// ends the run at once with the choices said, and nothing written.
TEST_F(Compression, FastIsTheDefaultAndAnyOtherWordIsRefused) {
    struct Command {
        std::string args; // with OUT for the output
    };
    const Command commands[] = {
        {std::string("render ") + kLibrary + " PAGE2 -o OUT"},
        {std::string("render ") + kLibrary + " PAGE0 --rgb --aspect -o OUT"},
        {std::string("extract ") + kLibrary + " -d OUT"},
        {std::string("convert ") + kLibrary + " --rgb -o OUT"},
    };
    const auto with = [](const Command &c, const std::string &out, const std::string &more) {
        std::string args = c.args;
        args.replace(args.find("OUT"), 3, out);
        return args + more;
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.args);
        fs::remove_all(At("plain"));
        fs::remove_all(At("named"));
        const bool folder = c.args.rfind("render", 0) != 0;
        Run(with(c, "plain", ""));
        Run(with(c, "named", " --compression fast"));
        if (folder)
            EXPECT_EQ(FilesBelow("named"), FilesBelow("plain"));
        else
            EXPECT_EQ(ReadWholeFile(At("named")), ReadWholeFile(At("plain")));
        for (const char *word : {"slow", "BEST", "12", "fast,best", "''"}) {
            fs::remove_all(At("refused"));
            const Outcome r = Qpx(with(c, "refused", std::string(" --compression ") + word));
            EXPECT_EQ(r.status, 2) << word;
            EXPECT_EQ(r.err.rfind("qpx: --compression: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("is neither fast nor best\n"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(At("refused"))) << word;
        }
    }
    const Outcome bare = Qpx(std::string("render ") + kLibrary + " PAGE1 -o refused --compression");
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("--compression"), std::string::npos) << bare.err;
    EXPECT_FALSE(fs::exists(At("refused")));
}

} // namespace
} // namespace qpx
