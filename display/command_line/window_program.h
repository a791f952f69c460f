#pragma once
// Programs linked whole and the window. orlave and qpx are linked without shared libraries
// where the system allows it, so that a short run (a render, a headless catalogue) does not
// wait for the dynamic loader; such a program cannot load the window module. For a window,
// each hands its whole command line over to its windowed twin (orlave-windowed,
// qpx-windowed): the same program, linked against the shared libraries, which can.
//
// Installed, the window module (orlave-window.so) and the windowed twins lie in the
// programs' private folder (lib/orlave under the prefix); in a build tree, in lib/orlave.

#include "display/backend.h"
#include "display/machine.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace display {

// The places to look for the window file `name`, in order: the private folder of an
// installed program (found from the running program's own folder), the running program's
// own folder (a program that lies in the private folder itself), then the build tree.
std::vector<std::filesystem::path> WindowFilePlaces(std::string_view name);

// Runs the program `name` from the first of its places that has it, with this run's
// arguments and environment, in place of this one. Gives back only when it cannot: then
// with what went wrong, for the user.
std::string RunWindowProgram(std::string_view name, char **argv);

// A BackendFactory for a program that cannot load the window module: headless with
// --headless; a window is DisplayUnavailable.
std::unique_ptr<Backend> OpenWithoutWindows(const MachineOptions &options);

} // namespace display
