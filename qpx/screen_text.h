#pragma once
// A message written over the bottom of an emulated graphics screen, in the PC's 8 x 16
// character set: how `qpx view` shows, in its window, why a picture could not be drawn, over
// whatever the picture library left on the screen.

#include "pc/video_adapter.h"

#include <string>

namespace qpx {

// Writes `message` in the brightest colour the screen shows on a band of its darkest,
// across the whole width of the last text rows of page 0 in the adapter's graphics mode
// (1, 2, 3, 7, 8, 9, 12 or 13), broken into lines at spaces where it is wider than the
// screen; as many lines as fit in the bottom third of the screen, the last cut short with
// "...". Characters are taken as code page 437. Other modes are left as they are.
void WriteMessageOnScreen(pc::VideoAdapter &adapter, const std::string &message);

} // namespace qpx
