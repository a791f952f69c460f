#pragma once
// The catalogue's fixed parts, in one place for the viewer and the web export alike: the
// names of its files, the names of its pages, where the cover goes and the frame drawn about
// it, the grey palette, and the layout of the catalogue text file.

#include <cstdint>
#include <string>
#include <string_view>

namespace viewer {

// ---- files ----------------------------------------------------------------------------------
// The picture library is opened as "orlave.qpl", and if that fails as "ORLAVE.QPL"; the data
// file test looks for it under the first name.
constexpr std::string_view kLibraryFileName = "orlave.qpl";
constexpr std::string_view kLibraryFileNameInCapitals = "ORLAVE.QPL";
constexpr std::string_view kTextFileName = "ORLAVE.CAT";
constexpr std::string_view kSetupFileName = "ZELSETUP.INI";
// The maker's menu program, run again on leaving when it started the catalogue.
constexpr std::string_view kMenuProgramName = "TRELAN2.EXE";

// ---- pages ----------------------------------------------------------------------------------
// The screen mode the pictures are drawn in.
constexpr int16_t kCatalogueScreenMode = 12;

// The picture of page `page` in the library: "page" and its digits; page 0 is the cover.
inline std::string PageName(int16_t page) {
    return "page" + std::to_string(page);
}

// The cover is shown at (32, 16), inside a white frame from (24, 16) to (632, 478).
constexpr int16_t kCoverX = 32;
constexpr int16_t kCoverY = 16;
struct Frame {
    int16_t left, top, right, bottom;
    int16_t colour;
};
constexpr Frame kCoverFrame = {24, 16, 632, 478, 15};

// Level of attribute a in the grey palette: 4 * (a + 1), at most 63.
constexpr int32_t GreyLevel(int attribute) {
    const int level = 4 * (attribute + 1);
    return level > 63 ? 63 : level;
}

// ---- the catalogue text file ----------------------------------------------------------------
constexpr int16_t kCatalogueLineBytes = 73;
constexpr int kShownLineCharacters = 70;
constexpr int kShownLinesPerItem = 15;
constexpr int16_t kItemsPerPage = 6;

// The line before the first line of item `item` (1 to 6) of page `page`.
constexpr int16_t ItemRecordNumber(int16_t page, int16_t item) {
    return static_cast<int16_t>(96 * page + 16 * item - 96);
}

} // namespace viewer
