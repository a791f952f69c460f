#pragma once
// Start-up: from the moment the program starts until the page viewer takes over. It
// removes DIRCMD from the environment, switches to screen mode 12 and tells the picture
// library so, records "/A", reads the setup file (or takes its defaults), has the data
// files tested and shows the missing-file notice when one is missing or damaged.

#include "viewer/viewer_state.h"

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

// Calls ReadKey until a key comes; the key is dropped.
void WaitForKey(services::Runtime &runtime);

// ---- the steps the rest of the viewer provides --------------------------------------------
// Step 3: the mode number told to the picture library (its result is not looked at).
void TellPictureLibraryScreenMode(Catalogue &catalogue, int16_t mode);
// Step 8: sets dataFileState; leaves the text file open on channel 6 when FilesOk.
void CheckDataFiles(Catalogue &catalogue, const std::string &libraryName,
                    const std::string &textName);
// Step 10: opens the picture library or reports that it cannot.
void OpenCatalogueLibrary(Catalogue &catalogue);
// Step 11: the cover, the introduction and the page loop; ends through LeaveCatalogue.
[[noreturn]] void RunPageViewer(Catalogue &catalogue);
// Every ordinary way out: closes everything, shows the order form, then runs the menu
// program or ends.
[[noreturn]] void LeaveCatalogue(Catalogue &catalogue);

} // namespace viewer
