#pragma once
// The catalogue viewer's state: one record for the whole run, set up at start-up.

#include "dos/dos_files.h"
#include "dos/paragraph_arena.h"
#include "picture/picture_library.h"
#include "services/services.h"
#include "viewer/fixed_parts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace viewer {

// Result of the start-up test of the two data files; fixed for the rest of the run.
enum class DataFileState : int16_t {
    FilesOk = 0,      // both files present, the text file long enough and open on channel 6
    OpenFailed = 1,   // opening a data file raised an error
    PicturesOnly = 2, // no usable text; pages can still be viewed
};

// Setup records are 36 bytes, taken whole: whatever a record holds beyond its text
// (blanks, line ends) stays part of the string.
constexpr size_t kSetupRecordBytes = 36;
constexpr size_t kSetupRecordCount = 3;

struct ViewerState {
    // Put in front of every data file name; empty, so files are looked for in the current
    // folder.
    std::string dataPrefix;
    // Records 1 to 3 of the setup file, or the three defaults; each exactly 36 bytes.
    std::array<std::string, kSetupRecordCount> setupStrings{std::string(kSetupRecordBytes, ' '),
                                                            std::string(kSetupRecordBytes, ' '),
                                                            std::string(kSetupRecordBytes, ' ')};
    bool setupUnusable = false; // the setup file cannot be opened or has not three records
    bool optionAGiven = false;  // "/A" in the command tail; recorded, nothing depends on it
    DataFileState dataFileState = DataFileState::FilesOk;
    int16_t currentPage = 0;       // 0 while the cover is shown, then 1..lastCataloguePage
    int16_t lastCataloguePage = 2; // never changes
    std::string pageName;          // "page" and the digits of currentPage
    int16_t currentItem = 0;       // digit of the last item asked for; 0 until the first
    // Text file constants; minimumLines is computed at start-up as
    // (itemCount + 1) * linesPerItem.
    int16_t itemCount = 18;
    int16_t linesPerItem = 16;
    int16_t minimumLines = 304;
    int16_t screenMode = kCatalogueScreenMode; // told to the picture library
    // The data file names formed at start-up from dataPrefix.
    std::string libraryName;
    std::string textName;
};

// The setup defaults, used when the setup file is unusable.
constexpr std::string_view kDefaultCalledFrom = "CALLEDFROM=SELF";
constexpr std::string_view kDefaultMenuMode = "MENUMODE=NORMAL";
constexpr std::string_view kDefaultCommandLine = "COMMANDLINE=NONE";

// True when setup record 1 says that the maker's menu program started the catalogue (a
// case-sensitive search for "=ZELMENU" anywhere in its 36 characters): leaving then runs
// that program again.
inline bool CalledFromMenu(const ViewerState &state) {
    return state.setupStrings[0].find("=ZELMENU") != std::string::npos;
}

// The machine's free DOS memory in 16-byte paragraphs.
constexpr uint16_t FreeDosParagraphs(const pc::MachineOptions &options) {
    return static_cast<uint16_t>(options.freeDosMemoryKb * 64);
}

// What every part of the viewer works with: the services of the run and the state record.
// The parts that come after start-up keep what else they need for the whole run here.
struct Catalogue {
    explicit Catalogue(services::Runtime &runtimeServices) : runtime(runtimeServices) {}
    services::Runtime &runtime;
    ViewerState state;
    // The picture library and the DOS file and memory services it reads through and takes
    // its parcel buffer from, for the whole run.
    dos::DosFiles dosFiles;
    dos::ParagraphArena dosMemory{FreeDosParagraphs(runtime.Machine().Options())};
    picture::PictureLibrary pictures{runtime.Machine().Adapter(), dosFiles, dosMemory};
};

} // namespace viewer
