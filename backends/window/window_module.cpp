// The window module's one entry point. Programs load this module (orlave-window.so) only
// when they open a window, so that a headless run never loads SDL2 and the libraries it
// pulls in (launch/open_backend.cpp).
#include "backends/window/sdl_backend.h"

// The backend, owned by the caller, who deletes it through Backend's virtual destructor.
// Throws DisplayUnavailable as MakeSdlBackend does.
extern "C" [[gnu::visibility("default")]] pc::Backend *
OrlaveMakeWindowBackend(const pc::MachineOptions &options) {
    return backends::window::MakeSdlBackend(options).release();
}
