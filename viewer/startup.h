#pragma once
// Start-up: from the moment the program starts until the page viewer takes over. It
// removes DIRCMD from the environment, switches to screen mode 12 and tells the picture
// library so, records "/A", reads the setup file (or takes its defaults), has the data
// files tested and shows the missing-file notice when one is missing or damaged.

#include "viewer/viewer_state.h"

#include <string>
#include <string_view>

namespace viewer {

// The whole of start-up, steps 1 to 11; it ends in the page viewer, which never returns.
void RunStartup(Catalogue &catalogue);

// Steps 1 to 7: the environment, the state, the screen mode, "/A", the setup file and the
// data file names.
void PrepareStartup(Catalogue &catalogue);

// Step 9: the notice and a key when the data file test failed; OpenFailed leaves the
// catalogue and does not come back.
void HandleDataFileState(Catalogue &catalogue);

// Sets setupUnusable when the setup file cannot be opened or does not hold exactly three
// records; a missing setup file is left behind empty.
void CheckSetupFile(Catalogue &catalogue);
// Reads the three setup records (only after CheckSetupFile found the file usable).
void ReadSetupFile(Catalogue &catalogue);
void StoreSetupDefaults(ViewerState &state);

// The notice of a missing or damaged data file, in its PicturesOnly form when the state
// says so.
void ShowMissingFileNotice(Catalogue &catalogue);

// Blank-padded to 36 characters when assigned, as a fixed-length text field is.
std::string FixedSetupString(std::string_view text);

} // namespace viewer
