// Command-line options. Only the table's options are taken out; every other argument (the
// program's own, such as a DOS-style "/A") is handed on unchanged and in order.
#include "launch/options.h"

#include "pc/key_map.h"

#include <charconv>
#include <optional>

namespace launch {

namespace {

// The limit also stands as plain text in the help and the error message of --scale, so a change
// here has to be made there too.
constexpr int kMaxScale = 16;
// Repeated as plain text in the help and the error message of --dos-memory.
constexpr int kMaxDosMemoryKb = 512;
// The help's left column: "  --name VALUE" padded to this width.
constexpr size_t kHelpColumn = 22;

// Matches the exact lower-case names. A new card must also be added to the help and the error
// message of --adapter, which list the names by hand.
std::optional<pc::AdapterKind> ParseAdapterKind(std::string_view text) {
    if (text == "mda")
        return pc::AdapterKind::Mda;
    if (text == "hercules")
        return pc::AdapterKind::Hercules;
    if (text == "cga")
        return pc::AdapterKind::Cga;
    if (text == "ega")
        return pc::AdapterKind::Ega;
    if (text == "vga")
        return pc::AdapterKind::Vga;
    return std::nullopt;
}

// The whole of `text` as a number from `lowest` to `highest`.
std::optional<int> WholeNumber(std::string_view text, int lowest, int highest) {
    int number = 0;
    // from_chars skips no spaces, takes no plus sign and stops at the first character it cannot
    // use. So "4x" ends before the x and is refused by the end test, an empty text or a number too
    // large for int sets ec, and "17" for --scale parses but falls to the range test.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc{} || end != text.data() + text.size() || number < lowest ||
        number > highest)
        return std::nullopt;
    return number;
}

// An option that takes no value and sets `flag`.
Option Switch(std::string_view name, std::string_view help, bool &flag) {
    // The empty value name is what makes the parser refuse "--mute=1". The lambda keeps a
    // reference, so the flag has to outlive the option.
    return {name, {}, help, [&flag](std::string_view) {
                flag = true;
                return std::string();
            }};
}

// Compares whole names, so a shortened "--full" is not found. The first match wins: an option a
// program puts in front of the display options hides one of the same name. The pointer is good
// only while the table stays unchanged.
const Option *FindOption(const std::vector<Option> &options, std::string_view name) {
    for (const auto &option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

} // namespace

std::vector<Option> DisplayOptions(CommandLine &line) {
    // The lambdas below hold references into this very line; a copy of it is not what they set.
    pc::MachineOptions &m = line.machine;
    return {
        Switch("--headless", "run without a window, on a virtual clock", m.headless),
        {"--keys", "SCRIPT",
         "headless: keys to type, e.g. \"PgDn 1 x Esc\"\n"
         "(names: PgUp PgDn Home End Up Down Left Right Ins Del\n"
         "F1-F12 Esc Enter Space Tab Backspace, single characters,\n"
         "with a Shift+, Ctrl+ or Alt+ prefix; Shift Ctrl Alt\n"
         "CapsLock NumLock ScrollLock PrtSc give no code)\n"
         "typed when the program waits for a key; with a time\n"
         "before it, at that moment whatever the program does:\n"
         "@+0.5s or @+9t after the previous key, @55t or @3s\n"
         "since the start; hold:KEY and release:KEY apart",
         [&m](std::string_view value) {
             std::string error;
             // The script is parsed here only to report a mistake before the run starts; what is
             // stored is its text.
             if (!pc::ParseKeyScript(value, error))
                 return "--keys: " + error;
             m.keys = std::string(value);
             return std::string();
         }},
        {"--shots", "DIR",
         "headless: write NNNN.png and NNNN.txt whenever the\n"
         "program waits for a key and at the end, and events.txt",
         [&m](std::string_view value) {
             m.shotsDir = std::string(value);
             return std::string();
         }},
        {"--shots-at", "WHEN",
         "with --shots: keys (the default), or pauses: also a\n"
         "shot as every pause and every bell begins",
         [&m](std::string_view value) {
             if (value != "keys" && value != "pauses")
                 return "--shots-at needs keys or pauses, not \"" + std::string(value) + "\"";
             // Assigned from the comparison rather than just set, so a later "--shots-at keys"
             // undoes an earlier "--shots-at pauses".
             m.shotsAtPauses = value == "pauses";
             return std::string();
         }},
        Switch("--fullscreen", "start in full screen (Alt+Enter toggles)", m.fullscreen),
        {"--scale", "N", "window at N times the screen size (1-16)",
         [&m](std::string_view value) {
             const auto scale = WholeNumber(value, 1, kMaxScale);
             if (!scale)
                 return "--scale needs a whole number from 1 to 16, not \"" + std::string(value) +
                        "\"";
             m.scale = *scale;
             return std::string();
         }},
        {"--capture-dir", "DIR", "where Print Screen saves (default: pictures/orlave)",
         [&m](std::string_view value) {
             m.captureDir = std::string(value);
             return std::string();
         }},
        {"--renderer", "KIND", "window: software (default) or gpu (OpenGL)",
         [&m](std::string_view value) {
             if (value != "software" && value != "gpu")
                 return "--renderer needs software or gpu, not \"" + std::string(value) + "\"";
             m.gpuRenderer = value == "gpu";
             return std::string();
         }},
        Switch("--mute", "no bell", m.mute),
        {"--adapter", "KIND", "emulated card: mda, hercules, cga, ega, vga (default)",
         [&m](std::string_view value) {
             const auto kind = ParseAdapterKind(value);
             if (!kind)
                 return "--adapter needs one of mda, hercules, cga, ega, vga, not \"" +
                        std::string(value) + "\"";
             m.adapter = *kind;
             return std::string();
         }},
        {"--dos-memory", "KB",
         "test aid: DOS memory free for the pictures (0-512,\n"
         "default 512; below 32 the parcel buffer cannot be had)",
         [&m](std::string_view value) {
             const auto kb = WholeNumber(value, 0, kMaxDosMemoryKb);
             if (!kb)
                 return "--dos-memory needs a whole number of KB from 0 to 512, not \"" +
                        std::string(value) + "\"";
             m.freeDosMemoryKb = *kb;
             return std::string();
         }},
        Switch("--help", {}, line.help),
        Switch("--version", {}, line.version),
    };
}

void ParseCommandLine(int argc, const char *const *argv, const std::vector<Option> &options,
                      CommandLine &line) {
    bool optionsEnded = false;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded) {
            line.rest.emplace_back(arg);
            continue;
        }
        // The first "--" is dropped; a later one is handed on like any other argument, since
        // optionsEnded is tested before this.
        if (arg == "--") {
            optionsEnded = true; // what follows goes to the program, even if it looks like ours
            continue;
        }
        // Splits at the first equals sign only, so "--shots=a=b" gives the name "--shots" and the
        // value "a=b". Without one, npos makes substr take the whole argument.
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        // An unknown name such as "--foo" is no error here: it goes to line.rest like "/A", with
        // its equals sign and value still attached, for the program to judge.
        const Option *option = arg.starts_with("--") ? FindOption(options, name) : nullptr;
        if (!option) {
            line.rest.emplace_back(arg);
            continue;
        }
        std::string_view value;
        if (!option->value.empty()) {
            if (equals != std::string_view::npos) {
                // "--shots=" counts as a value given, though an empty one; apply decides whether
                // to accept it.
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like: in "--shots --mute" the
                // folder is named "--mute" and the bell stays on. The increment keeps the loop
                // from reading it again as an option.
                value = argv[++i];
            } else {
                line.error = option->valueMissing.empty() ? std::string(name) + " needs a value"
                                                          : std::string(option->valueMissing);
                return;
            }
        } else if (equals != std::string_view::npos) {
            line.error = std::string(name) + " takes no value";
            return;
        }
        // The view points into argv or is empty, so an apply that keeps the text has to copy it,
        // as the display options do with std::string.
        if (std::string message = option->apply(value); !message.empty()) {
            line.error = std::move(message);
            return;
        }
    }
    // Combinations are judged only after the last argument, so that "--shots out --headless"
    // passes in either order. A malformed option has returned by then, and its message is not
    // overwritten.
    if (!line.machine.headless && (line.machine.keys || !line.machine.shotsDir.empty()))
        line.error = "--keys and --shots work only with --headless";
    else if (line.machine.shotsAtPauses && line.machine.shotsDir.empty())
        line.error = "--shots-at pauses works only with --shots";
}

CommandLine ParseCommandLine(int argc, const char *const *argv) {
    CommandLine line;
    // The table exists only for this call, so its references to the local line are gone before
    // line is returned.
    ParseCommandLine(argc, argv, DisplayOptions(line), line);
    return line;
}

std::string OptionsHelp(const std::vector<Option> &options) {
    std::string help;
    std::string unexplained;
    for (const Option &option : options) {
        if (option.help.empty()) {
            unexplained += (unexplained.empty() ? "" : ", ") + std::string(option.name);
            continue;
        }
        std::string left = "  " + std::string(option.name);
        if (!option.value.empty())
            left += " " + std::string(option.value);
        // "  --scale N" has 11 characters and is padded to 22. A left side of 22 or more gets a
        // single space instead, so that it never runs into its help text.
        left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
        help += left;
        for (size_t at = 0;;) {
            // On the last line end is npos, and the huge length end - at makes substr take all
            // that remains.
            const size_t end = option.help.find('\n', at);
            help += option.help.substr(at, end - at);
            help += '\n';
            if (end == std::string_view::npos)
                break;
            // Indents the next help line to the column where the first one began.
            help += std::string(kHelpColumn, ' ');
            at = end + 1;
        }
    }
    // For the display options this gives "  --help, --version", the two that have no help text.
    if (!unexplained.empty())
        help += "  " + unexplained + "\n";
    return help;
}

} // namespace launch
