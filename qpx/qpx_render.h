#pragma once
// Showing a picture through the picture library itself, on an emulated adapter of its own,
// and reading what the library reports about pictures and libraries. The qpx commands
// render, extract, info and encode --verify all come through here.

#include "host/result.h"
#include "pc/frame.h"
#include "pc/video_adapter.h"
#include "picture/picture_library.h"
#include "qpx/qpx_format.h"
#include "qpx/screen_palette.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qpx {

// What the library reads under a file's name in place of the file that the name gives: the
// file's bytes held in memory by the caller (borrowed for the call; nothing is opened), or
// a host file of any name, also one the library would refuse. The file's path then only
// gives the name the library is given, which must end in QPX or QPL.
using StandIn = std::optional<std::variant<std::span<const uint8_t>, std::filesystem::path>>;

struct RenderRequest {
    std::filesystem::path file;      // a picture file, or with `name` a library file
    std::optional<std::string> name; // the picture's name in the library
    std::string shownName;           // how messages name the file; empty: as `file`
    // Library numbering: 1 2 3 7 8 9 12 13. Nothing: the mode the picture was made for, as
    // its header records it (RecordedMode), or 12 when it records none.
    std::optional<int> mode;
    bool placed = false; // false: the home position
    int x = 0, y = 0;    // with `placed`: passed to the show call as they are
    int page = 0;        // video page that drawing goes to, and that is captured
    int fill = 0;        // raw pixel value the whole screen holds before drawing
    // The colours loaded into the screen before the show call (nothing: the mode's own).
    std::optional<ScreenPalette> screenPalette;
    bool loadPalette = false; // palette option 1: the picture's palette block, if it has one
    StandIn standIn;          // what is read in place of `file`, if anything
};

struct RenderOutcome {
    // The picture is on the screen: the library gave back -1 in a mode it draws in. In mode
    // 3 it gives back -1 and draws nothing (it has no writer for Hercules graphics): that is
    // not drawn, and `failure` says so.
    bool drawn = false;
    int mode = 0; // the mode it was drawn in
    // When not drawn: why, in one line that names the file (and the library's picture).
    std::string failure;
    // The adapter after drawing, showing the page drawn to; null when the request could
    // not be started (a mode or fill value out of range).
    std::unique_ptr<pc::VideoAdapter> adapter;
};

// Sets the adapter and the library to the mode, fills every page of the screen with the
// raw value, shows the picture, and leaves page `page` where the screen shows it. It draws
// on `adapter` when one is handed in (an earlier outcome's, used again: setting the mode
// clears what it showed), else on a new one, which the outcome then holds.
RenderOutcome RenderPicture(const RenderRequest &request,
                            std::unique_ptr<pc::VideoAdapter> adapter = nullptr);

// What the library reports about one picture: its stored header and palette block.
struct PictureReport {
    picture::QpxHeader header;
    std::optional<picture::PaletteBlock> paletteBlock;
};

// A picture file's header, read with GetPictureFileInfo; fails with the reason in one line,
// naming the file as `shownName` (empty: as `file`). The reading draws nothing: `adapter`,
// when given, is lent to the library for the call and left as it was, so that a caller that
// reads many headers need not make an adapter for each.
host::Result<PictureReport> ReportPictureFile(const std::filesystem::path &file,
                                              const std::string &shownName = {},
                                              pc::VideoAdapter *adapter = nullptr,
                                              StandIn standIn = std::nullopt);
// A library picture's header, read with GetLibraryPictureInfo.
host::Result<PictureReport> ReportLibraryPicture(const std::filesystem::path &file,
                                                 const std::string &name,
                                                 const std::string &shownName = {},
                                                 StandIn standIn = std::nullopt);

struct LibraryEntryReport {
    std::string name; // without its filling blanks
    uint32_t offset = 0;
    bool reachable = false;               // a lookup by this name finds this entry
    std::optional<PictureReport> picture; // when reachable and its header could be read
    std::string problem;                  // why not, when not
};

// A library's directory as OpenPictureLibrary reads it, each reachable entry's header
// read through GetLibraryPictureInfo. `entryCount` is the stored count.
struct LibraryReport {
    int entryCount = 0;
    std::vector<LibraryEntryReport> entries;
};
// Fails, with the reason, when the library cannot be opened. `adapter` as for
// ReportPictureFile.
host::Result<LibraryReport> ReportLibrary(const std::filesystem::path &file,
                                          const std::string &shownName = {},
                                          pc::VideoAdapter *adapter = nullptr,
                                          StandIn standIn = std::nullopt);

// The mode a render without --mode uses: the recorded one, else 12.
constexpr int kDefaultMode = 12;
int ModeToDraw(const PictureReport &report);

// The raw pixel values of the captured screen, and the intended ones, must agree inside
// the rectangle at (left, top); outside it every pixel must still be `fill`. Fails with the
// first difference described.
host::Result<void> CompareScreen(const png::Image &frame, const std::vector<uint8_t> &intended,
                                 int width, int height, int left, int top, int fill);

} // namespace qpx
