// What a program linked whole does about a window: hands the run to a windowed twin, found
// in the window module's places, and opens only headless machines itself.
#include "display/command_line/window_program.h"

#include <gtest/gtest.h>

#include <string>

namespace display {
namespace {

TEST(RunWindowProgram, AMissingTwinIsSaidWithEveryPlaceLookedIn) {
    char name[] = "orlave-no-such-twin";
    char *argv[] = {name, nullptr};
    const std::string failure = RunWindowProgram("orlave-no-such-twin", argv);
    EXPECT_NE(failure.find("cannot open a window"), std::string::npos) << failure;
    for (const auto &place : WindowFilePlaces("orlave-no-such-twin"))
        EXPECT_NE(failure.find(place.string()), std::string::npos) << failure;
}

TEST(OpenWithoutWindows, OpensAHeadlessMachineAndRefusesAWindow) {
    MachineOptions options;
    options.headless = true;
    EXPECT_NE(OpenWithoutWindows(options), nullptr);
    options.headless = false;
    EXPECT_THROW(OpenWithoutWindows(options), DisplayUnavailable);
}

} // namespace
} // namespace display
