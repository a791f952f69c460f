// The browser build's choice of backend: there is only the canvas.
#include "backends/browser/web_backend.h"
#include "launch/open_backend.h"

namespace launch {

std::unique_ptr<pc::Backend> OpenBackend(const pc::MachineOptions &options) {
    return backends::browser::MakeWebBackend(options);
}

} // namespace launch
