#pragma once
// The backend the display options ask for: headless with --headless, else the window.

#include "pc/backend.h"

#include <memory>

namespace launch {

// A BackendFactory (pc/machine.h) for programs started from a command line.
std::unique_ptr<pc::Backend> OpenBackend(const pc::MachineOptions &options);

} // namespace launch
