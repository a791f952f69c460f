#pragma once
// Where the running program's companions lie: the windowed twins and the web player. A program
// finds them from its own location, which it reads from /proc/self/exe, and from nothing else: no
// path known when it was built, no search of PATH, not the current folder. Where /proc/self/exe
// cannot be read (a chroot or a container without /proc), the program says so and finds no
// companion.
//
// The rule, the same for an installed program and one in a build folder
// (cmake/program-places.cmake lays the build folder out as the install is, with the build
// folder in place of the prefix):
//
//   PREFIX/bin/orlave, PREFIX/bin/qpx            a program lies one folder below the prefix
//   PREFIX/lib/orlave/                           the companion folder: the twins
//                                                orlave-windowed and qpx-windowed
//   PREFIX/share/orlave/web/                     the web player
//
// A program whose own folder is the companion folder (a windowed twin) finds the prefix
// above it; any other program finds it in the folder above its own. Built, the programs lie
// in viewer/ and qpx/, the companions in lib/orlave/ and the player in share/orlave/web/
// of the build folder. (lib and share are the install's library and data folders, which a
// packager may name otherwise, lib/x86_64-linux-gnu for instance.)

#include "host/result.h"

#include <filesystem>

namespace launch {

// The running program's companion folder (lib/orlave), and the web player's folder
// (share/orlave/web). Fails, saying why, when the program cannot tell where it lies.
host::Result<std::filesystem::path> CompanionFolder();
host::Result<std::filesystem::path> WebPlayerFolder();

} // namespace launch
