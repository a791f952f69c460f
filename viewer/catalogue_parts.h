#pragma once
// The parts of the catalogue after start-up: the data file test, the page viewer, the item
// details and the order form. Start-up (startup.h) calls into them; they share the
// Catalogue record.

#include "viewer/startup.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace viewer {

// ---- the catalogue text file ----------------------------------------------------------------
constexpr int16_t kLibraryTestChannel = 5;
constexpr int16_t kTextChannel = 6;
constexpr int16_t kCatalogueLineBytes = 73;
constexpr int kShownLineCharacters = 70;
constexpr int kShownLinesPerItem = 15;

// Whole 73-byte lines in a file of `lengthBytes` bytes, a final partial line not counted,
// as a 16-bit count. A file too long to count in 16 bits holds more lines than any
// catalogue needs, so the count stops at the largest 16-bit number instead of wrapping.
int16_t WholeCatalogueLines(int32_t lengthBytes);

// The line before the first line of item `item` (1 to 6) of page `page`.
constexpr int16_t ItemRecordNumber(int16_t page, int16_t item) {
    return static_cast<int16_t>(96 * page + 16 * item - 96);
}

// ---- the page viewer ------------------------------------------------------------------------
constexpr int16_t kCoverX = 32;
constexpr int16_t kCoverY = 16;

// Level of attribute a in the grey palette: 4 * (a + 1), at most 63.
constexpr int32_t GreyLevel(int attribute) {
    const int level = 4 * (attribute + 1);
    return level > 63 ? 63 : level;
}

void SetGreyPalette(Catalogue &catalogue);
// Calls ReadKey `count` times and drops what it gives.
void DiscardKeys(Catalogue &catalogue, int count);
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

// ---- item details ---------------------------------------------------------------------------
// Lines recordNumber + 1 to recordNumber + 15 of the text file; recordNumber 0 is the
// introduction, drawn on a cleared screen under its banner.
void ShowItemDetails(Catalogue &catalogue, int16_t recordNumber);
// After a digit key: the details of currentItem, or the no-text message, a key, and the
// page again without its counter.
void RequestItemDetails(Catalogue &catalogue);

// ---- the order form -------------------------------------------------------------------------
void ShowOrderForm(Catalogue &catalogue);

} // namespace viewer
