// The browser build's choice of backend: there is only the canvas.
#include "backends/browser/web_backend.h"
#include "launch/open_backend.h"

namespace display {

std::unique_ptr<Backend> OpenBackend(const MachineOptions &options) {
    return MakeWebBackend(options);
}

} // namespace display
