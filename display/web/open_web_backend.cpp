// The browser build's choice of backend: there is only the canvas.
#include "display/command_line/open_backend.h"
#include "display/web/web_backend.h"

namespace display {

std::unique_ptr<Backend> OpenBackend(const MachineOptions &options) {
    return MakeWebBackend(options);
}

} // namespace display
