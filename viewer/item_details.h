#pragma once
// An item's written details: fifteen lines of the catalogue text file printed over the
// page, with a prompt to clear them; the same operation shows the introduction under its
// banner once at start-up.

#include "viewer/viewer_state.h"

#include <cstdint>

namespace viewer {

// Lines recordNumber + 1 to recordNumber + 15 of the text file; recordNumber 0 is the
// introduction, drawn on a cleared screen under its banner.
void ShowItemDetails(Catalogue &catalogue, int16_t recordNumber);
// After a digit key: the details of currentItem, or the no-text message, until a key is
// pressed; the page viewer then draws the page again.
void RequestItemDetails(Catalogue &catalogue);

} // namespace viewer
