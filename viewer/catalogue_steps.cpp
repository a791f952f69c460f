// The steps of the catalogue after start-up, in their first form: the data files are taken
// as sound, no picture library is opened, and the page viewer waits for one key and leaves.
// Each is replaced by its full form in the file of its own part of the viewer.
#include "viewer/startup.h"

namespace viewer {

void TellPictureLibraryScreenMode(Catalogue &, int16_t) {}

void CheckDataFiles(Catalogue &catalogue, const std::string &, const std::string &) {
    catalogue.state.dataFileState = DataFileState::FilesOk;
}

void OpenCatalogueLibrary(Catalogue &) {}

void RunPageViewer(Catalogue &catalogue) {
    WaitForKey(catalogue.runtime);
    LeaveCatalogue(catalogue);
}

void LeaveCatalogue(Catalogue &catalogue) {
    catalogue.runtime.files.CloseFile();
    catalogue.runtime.EndProgram();
}

} // namespace viewer
