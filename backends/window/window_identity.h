#pragma once
// What the desktop knows a program's window by: its class (X11's WM_CLASS, Wayland's app id),
// which docks and task bars match with the StartupWMClass of a desktop entry
// (packaging/desktop/orlave.desktop.in, packaging/desktop/qpx-view.desktop.in), and its icon, the
// catalogue's (packaging/desktop/orlave.svg, drawn into a small bitmap when building).

#include <SDL.h>

namespace backends::window {

// The class of this program's windows: "qpx-view" in qpx, which opens a window only to view
// pictures, "orlave" in every other program. Each is the name of the desktop entry the window
// belongs to.
const char *WindowClass();

// SDL takes the class from the environment when its video system starts. While an object of
// this class lives, the environment names WindowClass(), unless the user named a class there;
// afterwards it is as it was, so that programs started later (the catalogue's menu program)
// do not inherit it.
class WindowClassWhileStarting {
public:
    WindowClassWhileStarting();
    ~WindowClassWhileStarting();
    WindowClassWhileStarting(const WindowClassWhileStarting &) = delete;
    WindowClassWhileStarting &operator=(const WindowClassWhileStarting &) = delete;

private:
    bool setX11_;
    bool setWayland_;
};

// Gives the window the catalogue's icon. A window without one still works, so a failure is
// not reported.
void SetWindowIcon(SDL_Window *window);

} // namespace backends::window
