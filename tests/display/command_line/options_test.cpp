/*
 * Feeds argument lists to ParseCommandLine and checks the CommandLine it returns: the machine
 * options it set, the arguments it leaves for the program in rest, and error. Parse builds the
 * argument vector as main would receive it. A refused command line shows as a non-empty error, not
 * as an exception.
 */
#include "display/command_line/options.h"

#include <gtest/gtest.h>

namespace display {
namespace {

CommandLine Parse(std::vector<const char *> args) {
    // The parser skips the first entry as the program's name; it does not turn up in rest.
    args.insert(args.begin(), "orlave");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(ParseCommandLine, TakesOurOptionsAndHandsOnTheRestInOrder) {
    const CommandLine line =
        Parse({"/A", "--headless", "--keys", "PgDn Esc", "x", "--shots=out", "--scale", "3",
               "--unknown", "--mute", "--capture-dir=/tmp/c", "--adapter", "hercules",
               "--dos-memory=31", "--", "--fullscreen"});
    ASSERT_EQ(line.error, "");
    EXPECT_TRUE(line.machine.headless);
    EXPECT_EQ(line.machine.keys, "PgDn Esc");
    EXPECT_EQ(line.machine.shotsDir, "out");
    EXPECT_EQ(line.machine.scale, 3);
    EXPECT_TRUE(line.machine.mute);
    EXPECT_FALSE(line.machine.fullscreen) << "after -- nothing is ours";
    EXPECT_EQ(line.machine.captureDir, "/tmp/c");
    EXPECT_EQ(line.machine.adapter, AdapterKind::Hercules);
    EXPECT_EQ(line.machine.freeDosMemoryKb, 31);
    // The -- itself is dropped, while an unknown option before it is handed on without an error.
    EXPECT_EQ(line.rest, (std::vector<std::string>{"/A", "x", "--unknown", "--fullscreen"}));
}

TEST(ParseCommandLine, DefaultsWithoutOptions) {
    const CommandLine line = Parse({});
    EXPECT_EQ(line.error, "");
    EXPECT_FALSE(line.machine.headless);
    // 0 stands for no scale given; as a value of --scale it is refused.
    EXPECT_EQ(line.machine.scale, 0);
    EXPECT_FALSE(line.machine.keys.has_value());
    EXPECT_EQ(line.machine.adapter, AdapterKind::Vga);
    EXPECT_EQ(line.machine.freeDosMemoryKb, 512);
    EXPECT_FALSE(line.help || line.version);
}

TEST(ParseCommandLine, RejectsMalformedOptions) {
    // Esc and dir are good values, but --keys and --shots are refused here for want of --headless.
    const std::vector<std::vector<const char *>> kBad = {
        {"--scale", "0"},
        {"--scale", "17"},
        {"--scale", "2x"},
        {"--scale="},
        {"--scale"},
        {"--headless", "--keys"},
        {"--mute=yes"},
        {"--adapter", "tandy"},
        {"--keys", "Esc"},
        {"--shots", "dir"},
        {"--dos-memory", "513"},
        {"--dos-memory", "-1"},
        {"--dos-memory", "32k"},
    };
    for (const auto &args : kBad)
        EXPECT_NE(Parse(args).error, "") << args[0] << " " << (args.size() > 1 ? args[1] : "");
}

TEST(ParseCommandLine, HelpAndVersion) {
    EXPECT_TRUE(Parse({"--help"}).help);
    EXPECT_TRUE(Parse({"--version"}).version);
}

} // namespace
} // namespace display
