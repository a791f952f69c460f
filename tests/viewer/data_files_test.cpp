// The data files' lengths as the start-up test and the web export read them.
#include "viewer/data_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace viewer {
namespace {

TEST(ClassifyTextFile, MissingShortOrUsableByWholeLines) {
    constexpr int16_t kMinimumLines = 304; // (18 items + 1) * 16 lines
    struct Case {
        int32_t lengthBytes;
        TextFileCondition condition;
        int16_t wholeLines;
    };
    constexpr Case cases[] = {
        {0, TextFileCondition::Missing, 0},
        {1, TextFileCondition::Short, 0},
        {73, TextFileCondition::Short, 1},
        {304 * 73 - 1, TextFileCondition::Short, 303},
        {304 * 73, TextFileCondition::Usable, 304},
        // More lines than 16 bits count: the count stops at the largest, it does not wrap.
        {std::numeric_limits<int32_t>::max(), TextFileCondition::Usable,
         std::numeric_limits<int16_t>::max()},
    };
    for (const Case &c : cases) {
        const TextFileVerdict verdict = ClassifyTextFile(c.lengthBytes, kMinimumLines);
        EXPECT_EQ(verdict.condition, c.condition) << c.lengthBytes;
        EXPECT_EQ(verdict.wholeLines, c.wholeLines) << c.lengthBytes;
    }
    EXPECT_TRUE(LibraryFileIsMissing(0));
    EXPECT_FALSE(LibraryFileIsMissing(1));
}

} // namespace
} // namespace viewer
