// The display layer's command-line options. Only these are taken out; every other argument
// (the program's own, such as a DOS-style "/A") is handed on unchanged and in order.
#include "display/command_line/options.h"

#include "display/key_map.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace display {

namespace {

// Apply tests values against these limits, but its messages and the help text spell out 16 and 512
// themselves, so a changed limit has to be changed there too.
constexpr int kMaxScale = 16;
constexpr int kMaxDosMemoryKb = 512;

enum class Takes : uint8_t { Nothing, Value };

struct OptionRule {
    std::string_view name;
    Takes takes;
};

// Each name here needs its branch in Apply: one listed here but unknown there would be taken out
// of the arguments and do nothing.
constexpr OptionRule kOptions[] = {
    {"--headless", Takes::Nothing},  {"--fullscreen", Takes::Nothing},
    {"--mute", Takes::Nothing},      {"--help", Takes::Nothing},
    {"--version", Takes::Nothing},   {"--scale", Takes::Value},
    {"--keys", Takes::Value},        {"--shots", Takes::Value},
    {"--capture-dir", Takes::Value}, {"--adapter", Takes::Value},
    {"--dos-memory", Takes::Value},
};

// Only a whole match in the same letter case counts, so "--head" is not found and goes on to the
// program.
const OptionRule *FindOption(std::string_view name) {
    for (const auto &option : kOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

// Lower case only: "VGA" gives nullopt, which Apply turns into its message.
std::optional<AdapterKind> ParseAdapterKind(std::string_view text) {
    if (text == "mda")
        return AdapterKind::Mda;
    if (text == "hercules")
        return AdapterKind::Hercules;
    if (text == "cga")
        return AdapterKind::Cga;
    if (text == "ega")
        return AdapterKind::Ega;
    if (text == "vga")
        return AdapterKind::Vga;
    return std::nullopt;
}

// Applies one option with its value; gives back an error message or an empty string.
std::string Apply(CommandLine &line, std::string_view name, std::string_view value) {
    MachineOptions &m = line.machine;
    if (name == "--headless")
        m.headless = true;
    else if (name == "--fullscreen")
        m.fullscreen = true;
    else if (name == "--mute")
        m.mute = true;
    else if (name == "--help")
        line.help = true;
    else if (name == "--version")
        line.version = true;
    else if (name == "--keys") {
        std::string error;
        // Parsed here only as a check, so that a bad script is reported with the command line; the
        // text itself is stored, and the headless backend parses it again.
        if (!ParseKeyScript(value, error))
            return "--keys: " + error;
        m.keys = std::string(value);
    } else if (name == "--shots")
        m.shotsDir = std::string(value);
    else if (name == "--capture-dir")
        m.captureDir = std::string(value);
    else if (name == "--scale") {
        int scale = 0;
        // from_chars stops at the first character that is no digit, so for "4x" end falls short of
        // the value's end. An empty value, a leading space or plus sign, or a number too large for
        // int sets ec.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
        if (ec != std::errc{} || end != value.data() + value.size() || scale < 1 ||
            scale > kMaxScale)
            return "--scale needs a whole number from 1 to 16, not \"" + std::string(value) + "\"";
        m.scale = scale;
    } else if (name == "--dos-memory") {
        int kb = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), kb);
        // Zero is allowed here, unlike for --scale; "-1" parses as a number and is turned away by
        // the range.
        if (ec != std::errc{} || end != value.data() + value.size() || kb < 0 ||
            kb > kMaxDosMemoryKb)
            return "--dos-memory needs a whole number of KB from 0 to 512, not \"" +
                   std::string(value) + "\"";
        m.freeDosMemoryKb = kb;
    } else if (name == "--adapter") {
        const auto kind = ParseAdapterKind(value);
        if (!kind)
            return "--adapter needs one of mda, hercules, cga, ega, vga, not \"" +
                   std::string(value) + "\"";
        m.adapter = *kind;
    }
    return {};
}

} // namespace

// Reads from left to right, so a repeated option keeps its last value. The first malformed option
// ends the reading: the result then holds only what came before it, so error has to be looked at
// before the other fields are used.
CommandLine ParseCommandLine(int argc, const char *const *argv) {
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded) {
            line.rest.emplace_back(arg);
            continue;
        }
        // The first "--" is itself dropped; a second one meets the test above and is handed on.
        if (arg == "--") {
            optionsEnded = true; // what follows goes to the program, even if it looks like ours
            continue;
        }
        // Without a '=' find gives npos, and substr then takes the whole argument as the name;
        // "--scale=3" gives the name "--scale".
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const OptionRule *option = arg.starts_with("--") ? FindOption(name) : nullptr;
        if (!option) {
            line.rest.emplace_back(arg);
            continue;
        }
        std::string_view value;
        if (option->takes == Takes::Value) {
            if (equals != std::string_view::npos) {
                // Only the first '=' divides, so "--capture-dir=a=b" has the value "a=b", and
                // "--shots=" has an empty one.
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next argument is the value whatever it looks like: "--capture-dir --mute"
                // names a folder "--mute" and mutes nothing. Moving i on keeps the loop from
                // reading it again.
                value = argv[++i];
            } else {
                line.error = std::string(name) + " needs a value";
                return line;
            }
        } else if (equals != std::string_view::npos) {
            line.error = std::string(name) + " takes no value";
            return line;
        }
        if (std::string message = Apply(line, name, value); !message.empty()) {
            line.error = std::move(message);
            return line;
        }
    }
    // Checked after the loop, since --headless may come after the options that need it. A --shots
    // with an empty value counts as not given.
    if (!line.machine.headless && (line.machine.keys || !line.machine.shotsDir.empty()))
        line.error = "--keys and --shots work only with --headless";
    return line;
}

const char *DisplayOptionsHelp() {
    return "  --headless          run without a window, on a virtual clock\n"
           "  --keys SCRIPT       headless: keys to type, e.g. \"PgDn 1 x Esc\"\n"
           "                      (names: PgUp PgDn Home End Up Down Left Right Ins Del\n"
           "                      F1-F12 Esc Enter Space Tab Backspace, single characters,\n"
           "                      with a Shift+, Ctrl+ or Alt+ prefix; Shift Ctrl Alt\n"
           "                      CapsLock NumLock ScrollLock PrtSc give no code)\n"
           "                      typed when the program waits for a key; with a time\n"
           "                      before it, at that moment whatever the program does:\n"
           "                      @+0.5s or @+9t after the previous key, @55t or @3s\n"
           "                      since the start; hold:KEY and release:KEY apart\n"
           "  --shots DIR         headless: write NNNN.png and NNNN.txt whenever the\n"
           "                      program waits for a key and at the end, and events.txt\n"
           "  --fullscreen        start in full screen (Alt+Enter toggles)\n"
           "  --scale N           window at N times the screen size (1-16)\n"
           "  --capture-dir DIR   where Print Screen saves (default: pictures/orlave)\n"
           "  --mute              no bell\n"
           "  --adapter KIND      emulated card: mda, hercules, cga, ega, vga (default)\n"
           "  --dos-memory KB     test aid: DOS memory free for the pictures (0-512,\n"
           "                      default 512; below 32 the parcel buffer cannot be had)\n"
           "  --help, --version\n";
}

} // namespace display
