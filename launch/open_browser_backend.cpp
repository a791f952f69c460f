// The browser build's choice of backend: there is only the canvas, which is the program's
// window, so a run that asks for a window has nothing to hand over.
#include "backends/browser/web_backend.h"
#include "launch/open_backend.h"
#include "launch/open_window.h"

namespace launch {

std::unique_ptr<pc::Backend> OpenBackend(const pc::MachineOptions &options) {
    return backends::browser::MakeWebBackend(options);
}

host::Result<void> HandOverWindowRun(std::string_view, char **) {
    return {};
}

} // namespace launch
