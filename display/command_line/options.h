#pragma once
// The display layer's own command-line options, taken out of the arguments before the
// program sees the rest: --headless, --fullscreen, --scale N, --keys SCRIPT, --shots DIR,
// --capture-dir DIR, --mute, --help, --version (also in the --name=value form).

#include "display/machine.h"

#include <string>
#include <vector>

namespace display {

struct CommandLine {
    MachineOptions machine;
    std::vector<std::string> rest; // every other argument, in order
    bool help = false;
    bool version = false;
    std::string error; // not empty: an option was malformed (the message says which)
};

CommandLine ParseCommandLine(int argc, const char *const *argv);

// The usage text of the options above, for --help.
const char *DisplayOptionsHelp();

} // namespace display
