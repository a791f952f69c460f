#pragma once
// Command-line options as one table: each option's name, the value it takes, its help text
// and what it sets. The display options (--headless, --keys SCRIPT, --shots DIR,
// --shots-at WHEN, --fullscreen, --scale N, --capture-dir DIR, --mute, --adapter KIND,
// --dos-memory KB, --help, --version) make the table; a program puts its own options in
// front of them. The parser takes every option of the table out of the arguments (also in
// the --name=value form), and the help text is made from the same table.

#include "pc/machine.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace launch {

struct CommandLine {
    pc::MachineOptions machine;
    std::vector<std::string> rest; // every other argument, in order
    bool help = false;
    bool version = false;
    std::string error; // not empty: an option was malformed (the message says which)
};

struct Option {
    std::string_view name;  // "--scale"
    std::string_view value; // the value's name in the help ("N"); empty: the option takes none
    // The help text, lines apart by '\n': the first beside the option, the rest below it.
    // Options without one are named together on the help's last line.
    std::string_view help;
    // Sets what the option says, from its value (empty for an option that takes none);
    // gives back an error message, or an empty string.
    std::function<std::string(std::string_view value)> apply;
    // The message when the value is missing at the end; empty: "NAME needs a value".
    std::string_view valueMissing = {};
};

// The display options, in the order the help lists them; they set `line`, which
// must outlive the table.
std::vector<Option> DisplayOptions(CommandLine &line);

// Takes the options of `options` out of the arguments into what they set, in order, and
// puts every other argument into line.rest; after "--" nothing is an option. Stops at the
// first malformed option with line.error set.
void ParseCommandLine(int argc, const char *const *argv, const std::vector<Option> &options,
                      CommandLine &line);

// The display options alone.
CommandLine ParseCommandLine(int argc, const char *const *argv);

// The help text of `options`, one option after another, as --help prints it.
std::string OptionsHelp(const std::vector<Option> &options);

} // namespace launch
