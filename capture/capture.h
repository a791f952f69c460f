#pragma once
// Print Screen: the screen saved at its natural size as an indexed PNG with its exact
// palette, and in text mode the text beside it, into a folder of the user's pictures.

#include "host/result.h"
#include "pc/video_adapter.h"

#include <filesystem>
#include <optional>
#include <string>

namespace capture {

// The folder Print Screen saves into: `captureDir` if given, else "orlave" in the user's
// pictures folder from the XDG user-dirs settings, else the current folder.
std::filesystem::path CaptureFolder(const std::string &captureDir);

// Saves orlave-NNNN.png (and orlave-NNNN.txt in text mode) under the first number no file
// has yet, creating the folder if needed; never overwrites a file. Gives back the PNG's
// path.
host::Result<std::filesystem::path> SaveScreen(const pc::VideoAdapter &adapter,
                                               const std::filesystem::path &folder);

} // namespace capture
