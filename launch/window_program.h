#pragma once
// Programs linked whole and the window. orlave and qpx are linked without shared libraries
// where the system allows it, so that a short run (a render, a headless catalogue) does not
// wait for the dynamic loader; such a program cannot load the window module. For a window,
// each hands its whole command line over to its windowed twin (orlave-windowed,
// qpx-windowed): the same program, linked against the shared libraries, which can.
//
// The window module (orlave-window.so) and the windowed twins lie in the companion folder,
// lib/orlave, found from the running program's own location alone (program_place.h).

#include "host/result.h"
#include "pc/backend.h"
#include "pc/machine.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace launch {

// Where the window file `name` lies: in the running program's companion folder. Fails, saying
// why, when the program cannot tell where it lies.
host::Result<std::filesystem::path> WindowFilePlace(std::string_view name);

// Runs the program `name` from the companion folder, with this run's arguments and
// environment, in place of this one. Gives back only when it cannot: then with what went
// wrong, for the user, naming the place looked in.
std::string RunWindowProgram(std::string_view name, char **argv);

// A BackendFactory for a program that cannot load the window module: headless with
// --headless; a window is DisplayUnavailable.
std::unique_ptr<pc::Backend> OpenWithoutWindows(const pc::MachineOptions &options);

} // namespace launch
