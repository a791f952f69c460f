/*
 * Checks saving the screen under numbered names and choosing the folder for it. Each test works in
 * a temporary folder of its own, puts files there that a capture must step around or that block
 * it, then calls SaveScreen or CaptureFolder and compares the result with what is on disk. The
 * folder test also changes environment variables, which belong to the whole process, so it notes
 * their values first.
 */
#include "capture/capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace capture {
namespace {

namespace fs = std::filesystem;

class CaptureTest : public ::testing::Test {
protected:
    static std::string Read(const fs::path &path) { return test_support::ReadWholeFile(path); }
    test_support::TempFolder folder_{"display-capture"};
    // Initialised from folder_, which must therefore stay declared above it.
    const fs::path &dir_ = folder_.Path();
};

TEST_F(CaptureTest, NeverOverwritesAndSavesTheTextInTextMode) {
    // The unnamed stream closes at the end of the statement, so the file is complete before
    // SaveScreen looks for a free number.
    std::ofstream(dir_ / "orlave-0001.png") << "someone else's";
    pc::VideoAdapter a;
    a.SetMode(pc::ScreenMode::Text);
    // Character 0x82 in the top left cell is é in code page 437; the text file must hold it as
    // UTF-8, with the blank rest of the row cut off.
    a.Write(pc::segment::Colour, 0, 0x82);
    const auto first = SaveScreen(a, dir_);
    ASSERT_TRUE(first) << first.Error();
    EXPECT_EQ(first->filename(), "orlave-0002.png");
    EXPECT_EQ(Read(dir_ / "orlave-0001.png"), "someone else's");
    EXPECT_TRUE(Read(dir_ / "orlave-0002.txt").starts_with("é\n"));

    // A text mode capture is a pair under one number, so 0003 is passed over although no
    // orlave-0003.png exists.
    std::ofstream(dir_ / "orlave-0003.txt") << "kept";
    const auto second = SaveScreen(a, dir_);
    ASSERT_TRUE(second) << second.Error();
    EXPECT_EQ(second->filename(), "orlave-0004.png") << "a text file of the number counts too";
    EXPECT_EQ(Read(dir_ / "orlave-0003.txt"), "kept");

    a.SetMode(pc::ScreenMode::Vga640x480);
    const auto graphics = SaveScreen(a, dir_);
    ASSERT_TRUE(graphics) << graphics.Error();
    EXPECT_FALSE(fs::exists(dir_ / "orlave-0005.txt")) << "no text beside a graphics screen";
}

TEST_F(CaptureTest, ACaptureThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    // A plain file in the path stops the folder from being made even for root, whom missing write
    // permission would not stop.
    std::ofstream(dir_ / "taken") << "a file where the folder would be";
    pc::VideoAdapter a;
    a.SetMode(pc::ScreenMode::Text);
    const auto saved = SaveScreen(a, dir_ / "taken" / "orlave");
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.Error(), "cannot write " +
                                 (dir_ / "taken" / "orlave" / "orlave-0001.png").string() +
                                 ": a part of the path is not a folder");
    size_t entries = 0;
    for (const auto &entry : fs::directory_iterator(dir_)) {
        (void)entry;
        ++entries;
    }
    // The one entry is `taken` itself.
    EXPECT_EQ(entries, 1u);
}

TEST_F(CaptureTest, FolderComesFromTheOptionOrTheXdgPicturesFolder) {
    EXPECT_EQ(CaptureFolder("/somewhere"), fs::path("/somewhere"));
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char *savedConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate what getenv returned; the pointer is later tested only
    // for null.
    const std::string savedConfigValue = savedConfig ? savedConfig : "";
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "Bilder");
    // The desktop entry comes first, so the folder must be picked by its name and not by its
    // place.
    std::ofstream(dir_ / "config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    // HOME is now dir_, so "$HOME/Bilder" means dir_/Bilder.
    EXPECT_EQ(CaptureFolder(""), dir_ / "Bilder" / "orlave");
    // The entry in user-dirs.dirs stays; only the folder it names goes.
    fs::remove_all(dir_ / "Bilder");
    EXPECT_EQ(CaptureFolder(""), fs::current_path()) << "a pictures folder that is missing";
    setenv("HOME", savedHome.c_str(), 1);
    if (savedConfig)
        setenv("XDG_CONFIG_HOME", savedConfigValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace capture
