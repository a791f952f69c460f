#include "display/frame.h"
#include "display/headless/headless_backend.h"
#include "display/host/png_file.h"
#include "display/machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace display {
namespace {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() {
        path_ = fs::temp_directory_path() /
                ("display-headless-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
    }
    ~ScratchDir() { fs::remove_all(path_); }
    const fs::path &Path() const { return path_; }

private:
    fs::path path_;
};

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

MachineOptions Headless(std::string keys, std::string shots = "") {
    MachineOptions o;
    o.headless = true;
    o.keys = std::move(keys);
    o.shotsDir = std::move(shots);
    return o;
}

// The program's key reader: polls until a key comes.
Key WaitForKey(Machine &m) {
    for (;;) {
        const auto key = m.Keyboard().Pop();
        m.PollKeyboard(key.has_value());
        if (key)
            return *key;
    }
}

// The program's habit of dropping keys typed ahead: a few polls, results dropped.
void DiscardKeys(Machine &m, int polls) {
    for (int i = 0; i < polls; ++i) {
        const auto key = m.Keyboard().Pop();
        m.PollKeyboard(key.has_value());
    }
}

TEST(HeadlessScript, DeliversOneKeyAtATimeOnlyWhileTheProgramWaits) {
    Machine m(Headless("PgDn x Esc"), MakeHeadlessBackend);
    DiscardKeys(m, 20);
    EXPECT_TRUE(m.Keyboard().Empty()) << "dropping keys is no wait for one";
    m.WaitTicks(55);
    EXPECT_TRUE(m.Keyboard().Empty()) << "no key during a pause";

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
    EXPECT_TRUE(m.WaitTicks(0));
    EXPECT_EQ(m.Keyboard().Pop(), (Key{'a', 0}));
    EXPECT_EQ(m.Keyboard().Pop(), (Key{' ', 0}));
}

TEST(HeadlessShots, RecordTheScreenBeforeEachKeyAndAtTheEnd) {
    ScratchDir dir;
    {
        Machine m(Headless("Enter", dir.Path().string()), MakeHeadlessBackend);
        m.Adapter().SetMode(ScreenMode::Vga640x480);
        m.Text().Clear(30);
        m.Text().At(1, 1) = 'P';
        m.Text().At(1, 2) = 0x82; // é
        m.Text().At(30, 80) = 0xC4;
        m.LogEvent("mode 12");
        WaitForKey(m);
        m.Adapter().SetMode(ScreenMode::Text);
        m.Text().Clear(25);
        m.Text().At(25, 1) = 'E';
        m.Bell();
        EXPECT_THROW(WaitForKey(m), ProgramExit);
    }
    const fs::path d = dir.Path();
    ASSERT_TRUE(fs::exists(d / "0001.png"));
    ASSERT_TRUE(fs::exists(d / "0002.png"));
    EXPECT_FALSE(fs::exists(d / "0003.png")) << "the last shot is not taken twice";

    const std::string first = ReadFile(d / "0001.txt");
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 30);
    EXPECT_TRUE(first.starts_with("Pé\n\n"));
    EXPECT_TRUE(first.ends_with(std::string(79, ' ') + "─\n"));
    const std::string second = ReadFile(d / "0002.txt");
    EXPECT_EQ(second, std::string(24, '\n') + "E\n");

    const std::string png = ReadFile(d / "0001.png");
    std::string error;
    const auto image =
        DecodePng(std::span(reinterpret_cast<const uint8_t *>(png.data()), png.size()), error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
    EXPECT_TRUE(image->indexed);
    EXPECT_EQ(image->pixels[0], 0);

    const std::string events = ReadFile(d / "events.txt");
    const std::vector<std::string> inOrder = {"start", "mode 12",   "shot 0001", "key Enter",
                                              "bell",  "shot 0002", "run out",   "end"};
    size_t at = 0;
    for (const auto &word : inOrder) {
        const size_t found = events.find(word, at);
        ASSERT_NE(found, std::string::npos) << word << " in\n" << events;
        at = found;
    }
}

} // namespace
} // namespace display
