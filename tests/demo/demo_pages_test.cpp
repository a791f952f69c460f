// draw-demo-pages draws the very pictures the demo catalogue is built from.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Runs the drawing program into a temporary folder and compares its three pages, once decoded,
// with the kept ones: size, palette and pixels have to agree, while a PNG merely compressed
// differently would still pass.
TEST(DemoPages, DrawnAgainTheyAreThePicturesKeptInTheRepository) {
    const test_support::TempFolder folder("demo-pages");
    const auto run = test_support::ProgramRun(DRAW_DEMO_PAGES, {folder.Path().string()}).Run();
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    for (const char *name : {"page0.png", "page1.png", "page2.png"}) {
        const png::Image kept =
            test_support::ReadPngFile(std::filesystem::path(ORLAVE_DEMO_SOURCE_DIR) / name);
        const png::Image drawn = test_support::ReadPngFile(folder.Path() / name);
        EXPECT_TRUE(drawn.indexed) << name;
        EXPECT_EQ(drawn.width, kept.width) << name;
        EXPECT_EQ(drawn.height, kept.height) << name;
        EXPECT_EQ(drawn.palette, kept.palette) << name;
        // EXPECT_EQ would print both pixel buffers on a mismatch, so the bare comparison is
        // tested.
        EXPECT_TRUE(drawn.pixels == kept.pixels) << name << ": the pixels differ";
    }
}

} // namespace
