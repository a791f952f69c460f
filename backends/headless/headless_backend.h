#pragma once
// The headless backend: no window and a virtual clock; keys from the --keys script, and
// with --shots the screen recorded before each key and at the end.

#include "pc/backend.h"

#include <memory>

namespace backends::headless {

std::unique_ptr<pc::Backend> MakeHeadlessBackend(const pc::MachineOptions &options);

} // namespace backends::headless
