#pragma once
// The page viewer: the catalogue's picture library, the grey palette, the cover, the
// introduction, and the loop that turns pages on PgUp and PgDn, shows an item's details on
// the digits 1 to 6 and leaves on Esc.

#include "viewer/viewer_state.h"

#include <cstdint>
#include <string>

namespace viewer {

// The mode number told to the picture library (its result is not looked at).
void TellPictureLibraryScreenMode(Catalogue &catalogue, int16_t mode);
// Opens the picture library or reports that it cannot.
void OpenCatalogueLibrary(Catalogue &catalogue);
// The cover, the introduction and the page loop; ends through LeaveCatalogue.
[[noreturn]] void RunPageViewer(Catalogue &catalogue);

void SetGreyPalette(Catalogue &catalogue);

// The exit status of a run that ended because the parcel buffer could not be had: the
// number of the run-time error "Out of memory", which is what happened.
constexpr int kNoParcelBufferExitStatus = services::error::OutOfMemory;

// Draws one page: releases and re-allocates the parcel buffer (ending the program with
// kNoParcelBufferExitStatus, after a key, when it cannot be had), shows the picture and
// reports a failure at row 1, column 6.
void ShowPage(Catalogue &catalogue, const std::string &name, int16_t x, int16_t y,
              int16_t loadPalette, int16_t blankDisplay);
// " Page:       " at row 15, column 32 and the page number from column 39.
void DrawPageCounter(Catalogue &catalogue);

} // namespace viewer
