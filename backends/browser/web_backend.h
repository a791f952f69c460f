#pragma once
// The web page's canvas as the machine's backend (the browser build only).

#include "pc/backend.h"

#include <memory>

namespace backends::browser {

std::unique_ptr<pc::Backend> MakeWebBackend(const pc::MachineOptions &options);

} // namespace backends::browser
