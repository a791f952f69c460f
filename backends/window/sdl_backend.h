#pragma once
// The window backend: the screen in an SDL2 window, keys from the keyboard, the bell
// through the sound device. Throws DisplayUnavailable when no window can be opened.

#include "pc/backend.h"

#include <memory>

namespace backends::window {

std::unique_ptr<pc::Backend> MakeSdlBackend(const pc::MachineOptions &options);

} // namespace backends::window
