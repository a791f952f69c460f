/*
 * Checks how a command line becomes machine options, left-over words, a help or version request
 * and an error text. Short cases go through Parse and the ready-made option table.
 * WithProgramOption builds a table with one more option in front and parses into a CommandLine of
 * its own. The same table then feeds OptionsHelp, so parsing and help are checked against one
 * list. An empty error string means success throughout.
 */
#include "launch/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace launch {
namespace {

CommandLine Parse(std::vector<const char *> args) {
    // The first word is the program's name, as in argv: no expected rest list contains it, so the
    // parser must skip it.
    args.insert(args.begin(), "orlave");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(ParseCommandLine, TakesOurOptionsAndHandsOnTheRestInOrder) {
    // Both spellings are mixed: the value in the next word (--scale 3) and after an equals sign
    // (--shots=out). --keys and --shots are accepted here only because --headless is present too.
    const CommandLine line =
        Parse({"/A", "--headless", "--keys", "PgDn Esc", "x", "--shots=out", "--scale", "3",
               "--unknown", "--mute", "--capture-dir=/tmp/c", "--adapter", "hercules",
               "--dos-memory=31", "--renderer", "gpu", "--shots-at=pauses", "--", "--fullscreen"});
    ASSERT_EQ(line.error, "");
    EXPECT_TRUE(line.machine.headless);
    EXPECT_EQ(line.machine.keys, "PgDn Esc");
    EXPECT_EQ(line.machine.shotsDir, "out");
    EXPECT_TRUE(line.machine.shotsAtPauses);
    EXPECT_EQ(line.machine.scale, 3);
    EXPECT_TRUE(line.machine.mute);
    EXPECT_FALSE(line.machine.fullscreen) << "after -- nothing is ours";
    EXPECT_EQ(line.machine.captureDir, "/tmp/c");
    EXPECT_EQ(line.machine.adapter, pc::AdapterKind::Hercules);
    EXPECT_EQ(line.machine.freeDosMemoryKb, 31);
    EXPECT_TRUE(line.machine.gpuRenderer);
    // The -- itself is dropped, while --unknown is handed on rather than refused.
    EXPECT_EQ(line.rest, (std::vector<std::string>{"/A", "x", "--unknown", "--fullscreen"}));
}

TEST(ParseCommandLine, DefaultsWithoutOptions) {
    const CommandLine line = Parse({});
    EXPECT_EQ(line.error, "");
    EXPECT_FALSE(line.machine.headless);
    // 0 stands for no scale given: --scale 0 is refused, so a user cannot ask for it.
    EXPECT_EQ(line.machine.scale, 0);
    EXPECT_FALSE(line.machine.keys.has_value());
    EXPECT_FALSE(line.machine.shotsAtPauses) << "shots at key waits only";
    EXPECT_EQ(line.machine.adapter, pc::AdapterKind::Vga);
    // The default is also the upper limit, as 513 is refused below.
    EXPECT_EQ(line.machine.freeDosMemoryKb, 512);
    EXPECT_FALSE(line.machine.gpuRenderer) << "the software renderer by default";
    EXPECT_FALSE(line.help || line.version);
}

TEST(ParseCommandLine, RejectsMalformedOptions) {
    // Each list fails for one reason: a number out of range or with letters behind it, a missing
    // or empty value, a value for a plain switch, an unknown name, or an option without the one it
    // depends on, such as --shots-at without --shots.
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
        {"--headless", "--shots", "dir", "--shots-at", "always"},
        {"--headless", "--shots-at", "pauses"},
        {"--dos-memory", "513"},
        {"--dos-memory", "-1"},
        {"--dos-memory", "32k"},
        {"--renderer", "opengl"},
    };
    for (const auto &args : kBad)
        EXPECT_NE(Parse(args).error, "") << args[0] << " " << (args.size() > 1 ? args[1] : "");
}

TEST(ParseCommandLine, HelpAndVersion) {
    EXPECT_TRUE(Parse({"--help"}).help);
    EXPECT_TRUE(Parse({"--version"}).version);
}

// A program's own option in front of the display options: parsed by the same rules, and
// named in the same help.
struct WithProgramOption {
    CommandLine line;
    std::optional<std::string> folder;
    std::vector<Option> options;

    WithProgramOption() {
        // The handler captures this, so a copied object would still write into the first one's
        // folder: construct it in place.
        options.push_back({"--export", "DIR", "write it into DIR",
                           [this](std::string_view value) {
                               // The returned text becomes the error, and an empty text accepts
                               // the value. --export= arrives here with an empty value.
                               if (value.empty())
                                   return std::string("--export needs a folder");
                               folder = std::string(value);
                               return std::string();
                           },
                           "--export needs a folder"});
        // Appended behind --export, because the help follows the table's order and is expected to
        // begin with --export.
        for (Option &option : DisplayOptions(line))
            options.push_back(std::move(option));
    }
    void Parse(std::vector<const char *> args) {
        args.insert(args.begin(), "orlave");
        ParseCommandLine(static_cast<int>(args.size()), args.data(), options, line);
    }
};

TEST(ParseCommandLine, AProgramOptionJoinsTheTable) {
    struct Case {
        std::vector<const char *> args;
        std::optional<std::string> folder;
        std::string error;
        std::vector<std::string> rest;
    };
    const Case kCases[] = {
        {{"/A", "--export", "web", "--mute", "x"}, "web", "", {"/A", "x"}},
        {{"--export=out/web"}, "out/web", "", {}},
        {{"/a"}, std::nullopt, "", {"/a"}},
        {{"--export"}, std::nullopt, "--export needs a folder", {}},
        {{"--export="}, std::nullopt, "--export needs a folder", {}},
        {{"--", "--export", "web"}, std::nullopt, "", {"--export", "web"}},
    };
    for (const Case &c : kCases) {
        // A new object for each case, since folder keeps its value once set.
        WithProgramOption program;
        program.Parse(c.args);
        const std::string first = c.args.front();
        EXPECT_EQ(program.line.error, c.error) << first;
        EXPECT_EQ(program.folder, c.folder) << first;
        // The left-over words are compared only after a successful parse.
        if (c.error.empty()) {
            EXPECT_EQ(program.line.rest, c.rest) << first;
        }
    }
}

TEST(OptionsHelp, ListsEveryOptionWithItsValueAndHelpLinesUnderEachOther) {
    const WithProgramOption program;
    const std::string help = OptionsHelp(program.options);
    // rfind with position 0 can match only at the very start, so this asks whether the help begins
    // with the text.
    EXPECT_EQ(help.rfind("  --export DIR        write it into DIR\n"
                         "  --headless          run without a window, on a virtual clock\n"
                         "  --keys SCRIPT       headless: keys to type, e.g. \"PgDn 1 x Esc\"\n"
                         "                      (names: PgUp PgDn",
                         0),
              0u)
        << help;
    EXPECT_TRUE(help.ends_with("default 512; below 32 the parcel buffer cannot be had)\n"
                               "  --help, --version\n"))
        << help;
    // The blank after an option that takes a value keeps a longer name from matching: "--shots "
    // is not found in "--shots-at".
    for (const Option &option : program.options)
        EXPECT_NE(help.find(std::string(option.name) + (option.value.empty() ? "" : " ")),
                  std::string::npos)
            << option.name;
}

} // namespace
} // namespace launch
