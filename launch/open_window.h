#pragma once
// What a program does about a window, chosen by what it links rather than by how it is
// compiled. Each program either opens its windows itself or opens none and hands a run that
// asks for one over to the program that does (cmake/whole-programs.cmake links the one each
// program needs):
//
//   window_opener    (backends/window/)  opens the SDL2 window itself: the windowed twins
//                                        orlave-windowed and qpx-windowed, and the programs
//                                        when they are not linked whole
//   window_handover  (launch/)           opens none: orlave and qpx linked whole, for short
//                                        runs without SDL2 and the libraries it pulls in;
//                                        a window is their twin's, in the companion folder
//                                        (program_place.h)
//
// Both define the two functions below.

#include "host/result.h"
#include "pc/backend.h"
#include "pc/machine.h"

#include <memory>
#include <string_view>

namespace launch {

// To be called once a run is known to ask for a window, before the program reads any of its
// input (a picture on standard input must reach the twin whole). A program that opens its
// windows itself gives back success at once, and the run goes on. A program that opens none
// runs `twin`, from its companion folder, with this run's arguments, environment and folder
// in place of itself, and gives back only when it cannot: with what went wrong, for the
// user, naming the place looked in.
host::Result<void> HandOverWindowRun(std::string_view twin, char **argv);

// The window, for OpenBackend (open_backend.h): the SDL2 window, or, in a program that opens
// none (whose window runs were handed over before), DisplayUnavailable.
std::unique_ptr<pc::Backend> OpenWindow(const pc::MachineOptions &options);

} // namespace launch
