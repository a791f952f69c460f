#include "viewer/startup.h"

#include "host/ascii_case.h"
#include "viewer/data_files.h"
#include "viewer/order_form.h"
#include "viewer/page_viewer.h"

#include <algorithm>
#include <array>

namespace viewer {

namespace {

constexpr int16_t kSetupChannel = 4;
constexpr int16_t kNoticeColour = 12;

int32_t WholeSetupRecords(services::Runtime &runtime) {
    // Integer division drops a partial record: 107 bytes count as 2 records and anything from 108
    // to 143 as 3, so a few extra bytes at the end do not make the file unusable.
    return runtime.files.FileLength(kSetupChannel) / static_cast<int32_t>(kSetupRecordBytes);
}

std::string Capitals(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), host::Capital);
    return result;
}

} // namespace

std::string FixedSetupString(std::string_view text) {
    // Longer text is cut to 36 characters and shorter text is padded: MENUMODE=NORMAL has 15 and
    // gets 21 blanks.
    std::string fixed(text.substr(0, std::min(text.size(), kSetupRecordBytes)));
    fixed.resize(kSetupRecordBytes, ' ');
    return fixed;
}

// The setup file, ZELSETUP.INI, belongs to the maker's menu program, which writes its three
// records of exactly 36 bytes (CALLEDFROM=, MENUMODE=, COMMANDLINE=) before it starts the
// catalogue. The catalogue takes each record whole, blanks and line ends included, and looks
// only at the first, when it is left (CalledFromMenu, viewer_state.h). A missing file is
// left behind empty; one that cannot be opened or does not hold exactly three records gives
// way to the defaults, as when the catalogue is started on its own. Nothing that goes wrong
// with the file stops the catalogue: it is checked with every error trapped before it is
// read.

void StoreSetupDefaults(ViewerState &state) {
    state.setupStrings = {FixedSetupString(kDefaultCalledFrom), FixedSetupString(kDefaultMenuMode),
                          FixedSetupString(kDefaultCommandLine)};
}

void CheckSetupFile(Catalogue &catalogue) {
    services::Runtime &runtime = catalogue.runtime;
    ViewerState &state = catalogue.state;
    const std::string name = state.dataPrefix + std::string(kSetupFileName);

    // After an error the handler marks the file unusable and carries on with the next step, so the
    // close is still tried when the open or the count failed.
    runtime.trap.SetErrorTrap([&](const services::RuntimeError &) {
        state.setupUnusable = true;
        runtime.trap.ResumeNext();
    });
    runtime.trap.Trapped([&] {
        runtime.files.OpenRecordFile(name, kSetupChannel, kSetupRecordBytes,
                                     services::AccessMode::Random);
    });
    runtime.trap.Trapped([&] {
        // The length is asked for only when the open succeeded; after a failed open the flag is
        // already set.
        if (!state.setupUnusable)
            state.setupUnusable = WholeSetupRecords(runtime) != kSetupRecordCount;
    });
    runtime.trap.Trapped([&] { runtime.files.CloseFile(kSetupChannel); });
    // The handler holds references to this function's locals, so it must be gone before the
    // function returns.
    runtime.trap.SetErrorTrap(nullptr);
}

void ReadSetupFile(Catalogue &catalogue) {
    services::Runtime &runtime = catalogue.runtime;
    ViewerState &state = catalogue.state;
    runtime.files.OpenRecordFile(state.dataPrefix + std::string(kSetupFileName), kSetupChannel,
                                 kSetupRecordBytes, services::AccessMode::Random);
    // The count is tested again because the file has been opened anew. A mismatch falls back to
    // the defaults, so setupStrings is filled on this path as well.
    if (WholeSetupRecords(runtime) != kSetupRecordCount) {
        runtime.files.CloseFile(kSetupChannel);
        StoreSetupDefaults(state);
        return;
    }
    std::array<uint8_t, kSetupRecordBytes> record{};
    for (size_t r = 0; r < kSetupRecordCount; ++r) {
        // Records are numbered from 1 and the array from 0. Assigning by length below keeps all 36
        // bytes, zero bytes included.
        runtime.files.ReadRecord(kSetupChannel, static_cast<int32_t>(r + 1), record);
        state.setupStrings[r].assign(reinterpret_cast<const char *>(record.data()), record.size());
    }
    runtime.files.CloseFile(kSetupChannel);
    state.setupUnusable = false;
}

void ShowMissingFileNotice(Catalogue &catalogue) {
    services::Screen &screen = catalogue.runtime.screen;
    screen.ClearScreen();
    catalogue.runtime.Machine().DescribeScreen("Notice: a data file is missing");
    screen.SetTextColour(kNoticeColour);
    screen.PrintText("A FILE IS MISSING FROM THE CURRENT DIRECTORY OR HAS BEEN CORRUPTED:-", true);
    screen.PrintText("", true);
    screen.PrintText("PLEASE COPY THE 2 FILES:   ORLAVE.QPL & ORLAVE.CAT", true);
    screen.PrintText("FROM THE DISTRIBUTION DISC INTO THE CURRENT DIRECTORY - " +
                         catalogue.state.dataPrefix,
                     true);
    screen.SoundBell();
    if (catalogue.state.dataFileState == DataFileState::PicturesOnly) {
        screen.PrintText("You will not be able to see written details of the catalogue until",
                         true);
        screen.PrintText("this is done. You can continue for now but you can only see pictures",
                         true);
        screen.PrintText("of Orlave Microscopes & Equipment.", true);
    }
    screen.PrintText("", true);
    screen.PrintText("Press any key...", true);
}

void PrepareStartup(Catalogue &catalogue) {
    services::Runtime &runtime = catalogue.runtime;

    // 1. DIRCMD is removed; nothing that goes wrong here may stop the program.
    runtime.trap.SetErrorTrap([&](const services::RuntimeError &) { runtime.trap.ResumeNext(); });
    runtime.trap.Trapped([&] { runtime.SetEnvironmentString("DIRCMD="); });
    runtime.trap.SetErrorTrap(nullptr);

    // 2. The state record starts afresh.
    catalogue.state = ViewerState{};
    ViewerState &state = catalogue.state;
    // With the values in ViewerState this is (18 + 1) * 16 = 304 lines.
    state.minimumLines = static_cast<int16_t>((state.itemCount + 1) * state.linesPerItem);

    // 3. The screen, and the picture library told the same mode.
    runtime.screen.ClearScreen();
    runtime.screen.SetScreenMode(state.screenMode);
    TellPictureLibraryScreenMode(catalogue, state.screenMode);

    // 4. "/A" anywhere in the command tail, in either case.
    state.optionAGiven = Capitals(runtime.CommandTail()).find("/A") != std::string::npos;

    // 5, 6. The setup file, or its defaults.
    runtime.screen.ClearScreen();
    // CheckSetupFile sets setupUnusable but does not clear it, so it relies on the false that the
    // fresh state record brings.
    CheckSetupFile(catalogue);
    if (!state.setupUnusable)
        ReadSetupFile(catalogue);
    else
        StoreSetupDefaults(state);

    // 7. The data file names.
    state.libraryName = state.dataPrefix + std::string(kLibraryFileName);
    state.textName = state.dataPrefix + std::string(kTextFileName);
    // This is a starting value only: HandleDataFileState acts on what stands here once
    // CheckDataFiles has run.
    state.dataFileState = DataFileState::FilesOk;
}

void HandleDataFileState(Catalogue &catalogue) {
    const DataFileState dataFileState = catalogue.state.dataFileState;
    if (dataFileState == DataFileState::FilesOk)
        return;
    ShowMissingFileNotice(catalogue);
    (void)catalogue.runtime.screen.WaitForKey();
    if (dataFileState == DataFileState::OpenFailed)
        LeaveCatalogue(catalogue);
}

void RunStartup(Catalogue &catalogue) {
    PrepareStartup(catalogue);
    CheckDataFiles(catalogue, catalogue.state.libraryName, catalogue.state.textName);
    HandleDataFileState(catalogue);
    OpenCatalogueLibrary(catalogue);
    RunPageViewer(catalogue);
}

} // namespace viewer
