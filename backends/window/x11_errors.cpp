#include "backends/window/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <cstring>

namespace backends::window {

namespace {

using ErrorHandler = int (*)(Display *, XErrorEvent *);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

ErrorHandler previousHandler = nullptr;

int IgnoringLateWakeups(Display *display, XErrorEvent *error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

} // namespace

void IgnoreLateWakeupErrors() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Loaded before SDL loads it, so that SDL's own handler, which it puts in front at start
    // and takes away again as it quits, passes other errors on to this one, and this one
    // is still in place when SDL closes its connections. The library stays loaded.
    void *xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!xlib)
        return;
    if (void *found = ::dlsym(xlib, "XSetErrorHandler")) {
        SetErrorHandler set = nullptr;
        std::memcpy(&set, &found, sizeof set);
        previousHandler = set(IgnoringLateWakeups);
    }
}

} // namespace backends::window
