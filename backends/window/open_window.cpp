// window_opener: a program that opens its windows itself, through the SDL2 backend linked
// into it (launch/open_window.h).
#include "launch/open_window.h"

#include "backends/window/sdl_backend.h"

namespace launch {

host::Result<void> HandOverWindowRun(std::string_view, char **) {
    return {};
}

std::unique_ptr<pc::Backend> OpenWindow(const pc::MachineOptions &options) {
    return backends::window::MakeSdlBackend(options);
}

} // namespace launch
