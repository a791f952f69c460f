#pragma once
// The web page's canvas as the machine's backend (the browser build only).

#include "pc/backend.h"

#include <memory>

namespace display {

std::unique_ptr<Backend> MakeWebBackend(const MachineOptions &options);

} // namespace display
