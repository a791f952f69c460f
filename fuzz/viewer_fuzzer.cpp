// The catalogue's own inputs from the fuzzer: a setup file, a text file of any length (up
// to several megabytes, the tail made of zero bytes) and a library file that is there,
// empty or missing, run through start-up's steps up to the data file test, and then the
// details of the introduction and of every item of both pages. The run must end in the
// state the file lengths decide, raise no run-time error, and change no file beyond what
// the catalogue is meant to do (an empty data file is removed, a missing setup file is left
// behind empty).
#include "fuzz/fuzz_support.h"

#include "backends/headless/headless_backend.h"
#include "pc/machine.h"
#include "services/services.h"
#include "viewer/data_files.h"
#include "viewer/item_details.h"
#include "viewer/startup.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Layout {
    std::optional<std::string> setup;   // nothing: no setup file
    std::optional<std::string> library; // nothing: no library file
    std::optional<std::string> text;
    uint64_t textLengthBytes = 0;
};

// Choices: byte 8 says which files exist, bytes 9-10 the setup file's length, bytes 11-13 by
// how many lines (plus a few bytes) the text file is lengthened with zero bytes.
Layout LayoutOf(const fuzz::SplitInput &input) {
    Layout layout;
    const auto c = [&](std::size_t i) -> unsigned {
        return input.choices.empty() ? 0u : input.choices[i];
    };
    const unsigned which = c(8);
    const std::size_t setupLength =
        std::min<std::size_t>((c(9) | c(10) << 8) % 200, input.file.size());
    const std::string file(input.file.begin(), input.file.end());
    if ((which & 3) != 0)
        layout.setup = file.substr(0, setupLength);
    switch ((which >> 2) & 3) {
    case 0:
        break;
    case 1:
        layout.library = std::string();
        break;
    default:
        layout.library = std::string("QPL");
        break;
    }
    if ((which & 0x10) == 0) {
        layout.text = file.substr(setupLength);
        layout.textLengthBytes = layout.text->size();
        if ((which & 0x20) != 0)
            layout.textLengthBytes += uint64_t{c(11) | c(12) << 8} * 73 + c(13);
    }
    return layout;
}

void WriteLayout(const fs::path &folder, const Layout &layout) {
    const auto write = [&](const char *name, const std::string &bytes) {
        fuzz::WriteFile(folder / name,
                        std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    };
    if (layout.setup)
        write("ZELSETUP.INI", *layout.setup);
    if (layout.library)
        write("ORLAVE.QPL", *layout.library);
    if (layout.text) {
        write("ORLAVE.CAT", *layout.text);
        fs::resize_file(folder / "ORLAVE.CAT", layout.textLengthBytes);
    }
}

viewer::DataFileState ExpectedState(const Layout &layout) {
    if (!layout.library || layout.library->empty())
        return viewer::DataFileState::PicturesOnly;
    if (layout.textLengthBytes / 73 < 304)
        return viewer::DataFileState::PicturesOnly;
    return viewer::DataFileState::FilesOk;
}

std::string ReadPrefix(const fs::path &path, std::size_t length) {
    std::string bytes(length, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void CheckFilesAfter(const fs::path &folder, const Layout &layout) {
    const std::string setup = fuzz::ReadFile(folder / "ZELSETUP.INI");
    fuzz::Expect(fs::exists(folder / "ZELSETUP.INI"), "a setup file is there afterwards");
    fuzz::Expect(setup == layout.setup.value_or(std::string()), "the setup file is unchanged");
    const bool libraryKept = layout.library && !layout.library->empty();
    fuzz::Expect(fs::exists(folder / "ORLAVE.QPL") == libraryKept, "only an empty library goes");
    if (libraryKept)
        fuzz::Expect(fuzz::ReadFile(folder / "ORLAVE.QPL") == *layout.library, "library unchanged");
    // The text file is looked at only when the library is there.
    const bool textLooked = libraryKept;
    const bool textKept = layout.text && (!textLooked || layout.textLengthBytes != 0);
    fuzz::Expect(fs::exists(folder / "ORLAVE.CAT") == textKept, "only an empty text file goes");
    if (textKept) {
        // The written bytes, then zero bytes up to the length: compare the first part and
        // the length, which is all that the catalogue could have changed short of the tail.
        fuzz::Expect(fs::file_size(folder / "ORLAVE.CAT") == layout.textLengthBytes,
                     "text length unchanged");
        fuzz::Expect(ReadPrefix(folder / "ORLAVE.CAT", layout.text->size()) == *layout.text,
                     "text file unchanged");
    }
    int files = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    fuzz::Expect(files == 1 + (libraryKept ? 1 : 0) + (textKept ? 1 : 0), "no other file is made");
}

void ShowEveryItem(viewer::Catalogue &catalogue) {
    catalogue.state.currentItem = 0;
    viewer::ShowItemDetails(catalogue, 0);
    for (int16_t page = 1; page <= catalogue.state.lastCataloguePage; ++page) {
        catalogue.state.currentPage = page;
        for (int16_t item = 1; item <= 6; ++item) {
            catalogue.state.currentItem = item;
            viewer::ShowItemDetails(catalogue, viewer::ItemRecordNumber(page, item));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::SplitInput input = fuzz::Split(data, size);
    const Layout layout = LayoutOf(input);
    const fs::path &folder = fuzz::ScratchFolder();
    fuzz::EmptyFolder(folder);
    WriteLayout(folder, layout);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    pc::MachineOptions options;
    options.headless = true;
    options.mute = true;
    {
        pc::Machine machine(options, backends::headless::MakeHeadlessBackend);
        services::Runtime runtime(machine, services::Environment({"PATH=/bin", "DIRCMD=/W"}), {});
        viewer::Catalogue catalogue(runtime);
        try {
            viewer::PrepareStartup(catalogue);
            const viewer::ViewerState &state = catalogue.state;
            const std::size_t setupLength = layout.setup ? layout.setup->size() : 0;
            fuzz::Expect(state.setupUnusable == (setupLength / 36 != 3),
                         "setup file usable by length");
            if (!state.setupUnusable)
                for (std::size_t r = 0; r < 3; ++r)
                    fuzz::Expect(state.setupStrings[r] == layout.setup->substr(36 * r, 36),
                                 "setup records taken whole");
            viewer::CheckDataFiles(catalogue, state.libraryName, state.textName);
            fuzz::Expect(state.dataFileState == ExpectedState(layout), "data file state by length");
            fuzz::Expect(runtime.files.IsOpen(viewer::kTextChannel) ==
                             (state.dataFileState == viewer::DataFileState::FilesOk),
                         "the text channel is open exactly when the files are sound");
            fuzz::Expect(!runtime.files.IsOpen(viewer::kLibraryTestChannel), "channel 5 closed");
            if (state.dataFileState == viewer::DataFileState::FilesOk)
                ShowEveryItem(catalogue);
        } catch (const services::RuntimeError &failure) {
            std::fprintf(stderr, "run-time error %d\n", failure.Number());
            fuzz::Fail("a run-time error reached the top");
        } catch (const pc::ProgramExit &) {
            fuzz::Fail("the program ended");
        }
        runtime.files.CloseFile();
    }
    fs::current_path(previous);
    CheckFilesAfter(folder, layout);
    return 0;
}
