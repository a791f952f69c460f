#pragma once
// SDL 2's X11 driver wakes a wait for events by sending a message to the waiting window over
// a second X connection of its own. When the window is destroyed right after an event came
// in during such a wait (the key that ends the program), the X server may take the
// destruction first; the message then fails with BadWindow, and Xlib's default handler ends
// the program with status 1 as SDL closes that connection. This keeps such errors from
// ending the program.

namespace backends::window {

// To be called before SDL's video subsystem starts: from then on BadWindow errors of
// X_SendEvent requests are ignored, and every other X error goes to Xlib's default handler
// as before. Does nothing where Xlib is not installed; idempotent.
void IgnoreLateWakeupErrors();

} // namespace backends::window
