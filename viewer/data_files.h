#pragma once
// The start-up test of the two data files. What their lengths mean is one pure
// classification, asked by the viewer's test (which opens, measures and removes files as
// the design says) and by the web export (which only reads).

#include "viewer/viewer_state.h"

#include <cstdint>
#include <string>

namespace viewer {

constexpr int16_t kLibraryTestChannel = 5;
constexpr int16_t kTextChannel = 6;

// Whole 73-byte lines in a file of `lengthBytes` bytes, a final partial line not counted,
// as a 16-bit count. A file too long to count in 16 bits holds more lines than any
// catalogue needs, so the count stops at the largest 16-bit number instead of wrapping.
int16_t WholeCatalogueLines(int32_t lengthBytes);

// A picture library file of length 0 is missing (the test's own open may have made it):
// the pages cannot be shown, and the text is not looked at.
constexpr bool LibraryFileIsMissing(int32_t lengthBytes) {
    return lengthBytes == 0;
}

// What the catalogue text file's length makes of it.
enum class TextFileCondition {
    Missing, // length 0
    Short,   // fewer than the minimum of whole lines: pictures only, after a notice
    Usable,
};
struct TextFileVerdict {
    TextFileCondition condition = TextFileCondition::Usable;
    int16_t wholeLines = 0;
};
TextFileVerdict ClassifyTextFile(int32_t lengthBytes, int16_t minimumLines);

// Sets dataFileState; leaves the text file open on channel 6 when FilesOk.
void CheckDataFiles(Catalogue &catalogue, const std::string &libraryName,
                    const std::string &textName);

} // namespace viewer
