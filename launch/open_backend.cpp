/*
 * Chooses between the headless backend and the window by options.headless alone, passing the same
 * options to either.
 */
#include "launch/open_backend.h"

#include "backends/headless/headless_backend.h"
#include "launch/open_window.h"

namespace launch {

std::unique_ptr<pc::Backend> OpenBackend(const pc::MachineOptions &options) {
    if (options.headless)
        return backends::headless::MakeHeadlessBackend(options);
    return OpenWindow(options);
}

} // namespace launch
