#pragma once
// The headless backend: no window and a virtual clock; keys from the --keys script, and
// with --shots the screen recorded before each key and at the end.

#include "pc/backend.h"

#include <memory>

namespace display {

std::unique_ptr<Backend> MakeHeadlessBackend(const MachineOptions &options);

} // namespace display
