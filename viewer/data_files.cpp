// The start-up test of the two data files: the picture library file must exist and not be
// empty, the catalogue text file must hold at least minimumLines whole lines. Opening a
// missing file creates it empty; such an empty file is deleted again at once.
#include "viewer/data_files.h"

#include <limits>

namespace viewer {

int16_t WholeCatalogueLines(int32_t lengthBytes) {
    if (lengthBytes <= 0)
        return 0;
    const int32_t lines = lengthBytes / kCatalogueLineBytes;
    return lines > std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max()
                                                       : static_cast<int16_t>(lines);
}

TextFileVerdict ClassifyTextFile(int32_t lengthBytes, int16_t minimumLines) {
    if (lengthBytes == 0)
        return {TextFileCondition::Missing, 0};
    const int16_t lines = WholeCatalogueLines(lengthBytes);
    return {minimumLines > lines ? TextFileCondition::Short : TextFileCondition::Usable, lines};
}

namespace {

void ShowShortFileNotice(Catalogue &catalogue, const std::string &textName) {
    auto &runtime = catalogue.runtime;
    auto &screen = runtime.screen;
    auto step = [&](auto &&action) { runtime.trap.Trapped(action); };
    step([&] { runtime.files.CloseFile(kTextChannel); });
    step([&] { screen.ClearScreen(); });
    runtime.Machine().DescribeScreen("Notice: the text file is incomplete");
    step([&] { screen.SetTextColour(12); });
    step([&] { screen.PrintText(textName + " has incorrect number of lines...", true); });
    step([&] { screen.PrintText("Only pictures can be displayed !", true); });
    step([&] { screen.PrintText("", true); });
    catalogue.state.dataFileState = DataFileState::PicturesOnly;
    step([&] { screen.SoundBell(); });
    step([&] { screen.Pause(3); });
}

} // namespace

// Every step runs under the trap: an error turns the state into OpenFailed and the next
// step follows, but nothing more is deleted, since each deletion waits for a state that an
// error has changed.
void CheckDataFiles(Catalogue &catalogue, const std::string &libraryName,
                    const std::string &textName) {
    auto &runtime = catalogue.runtime;
    auto &files = runtime.files;
    auto &state = catalogue.state.dataFileState;
    auto step = [&](auto &&action) { runtime.trap.Trapped(action); };
    auto failed = [&] { return state == DataFileState::OpenFailed; };

    runtime.trap.SetErrorTrap([&](const services::RuntimeError &) {
        state = DataFileState::OpenFailed;
        runtime.trap.ResumeNext();
    });
    step([&] {
        files.OpenRecordFile(libraryName, kLibraryTestChannel,
                             services::FileChannels::kRecordLengthNotGiven,
                             services::AccessMode::Byte);
    });
    if (!failed()) {
        int32_t libraryLength = -1;
        step([&] { libraryLength = files.FileLength(kLibraryTestChannel); });
        if (LibraryFileIsMissing(libraryLength)) {
            state = DataFileState::PicturesOnly;
            step([&] { files.CloseFile(kLibraryTestChannel); });
            step([&] { files.DeleteFile(libraryName); });
        }
        if (state == DataFileState::FilesOk) {
            step([&] { files.CloseFile(kLibraryTestChannel); });
            step([&] {
                files.OpenRecordFile(textName, kTextChannel, kCatalogueLineBytes,
                                     services::AccessMode::Random);
            });
            if (failed()) {
                step([&] { files.CloseFile(kTextChannel); });
            } else {
                int32_t textLength = -1;
                step([&] { textLength = files.FileLength(kTextChannel); });
                // Unmeasured, it has made the state OpenFailed already: nothing more to do.
                const TextFileCondition text =
                    textLength < 0
                        ? TextFileCondition::Usable
                        : ClassifyTextFile(textLength, catalogue.state.minimumLines).condition;
                if (text == TextFileCondition::Missing) {
                    step([&] { files.CloseFile(kTextChannel); });
                    step([&] {
                        if (!failed())
                            files.DeleteFile(textName);
                    });
                    // The step after the deletion runs even when the deletion failed: an
                    // empty text file that stays behind still leaves the pictures.
                    state = DataFileState::PicturesOnly;
                } else if (text == TextFileCondition::Short) {
                    ShowShortFileNotice(catalogue, textName);
                }
            }
        }
    }
    step([&] { files.CloseFile(kLibraryTestChannel); });
    if (state != DataFileState::FilesOk)
        step([&] { files.CloseFile(kTextChannel); });
    runtime.trap.SetErrorTrap(nullptr);
}

} // namespace viewer
