#pragma once
// The backend the display options ask for: headless with --headless, else the window.

#include "pc/backend.h"

#include <memory>

namespace display {

// A BackendFactory (pc/machine.h) for programs started from a command line.
std::unique_ptr<Backend> OpenBackend(const MachineOptions &options);

} // namespace display
