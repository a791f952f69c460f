// A library file from the fuzzer: opened, its directory listed, and every entry (and one
// name of the input's choosing) reported on and shown in each of the eight screen modes, at
// positions, video pages and options the input chooses. Besides the sanitizers' checks it
// holds the library to what it promises: only the library file stays open, the adapter's
// registers are back at rest after every planar picture, and results are -1 or 0.
#include "fuzz/fuzz_support.h"

#include "dos/dos_files.h"
#include "dos/paragraph_arena.h"
#include "pc/video_adapter.h"
#include "picture/picture_library.h"

#include <string>

namespace {

// A directory entry's name as a caller would pass it: trailing blanks dropped, a NUL put
// after it. Names with a NUL inside stay as they are, which is also worth a try.
std::string CallerName(const picture::QplEntry &entry) {
    std::string name(entry.name.begin(), entry.name.end());
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return picture::AppendNul(name);
}

void CheckRegistersAtRest(const pc::VideoAdapter &adapter) {
    fuzz::Expect(adapter.SequencerRegister(pc::seq::MapMask) == 0x0F, "Map Mask restored");
    fuzz::Expect(adapter.GraphicsRegister(pc::gc::BitMask) == 0xFF, "Bit Mask restored");
    fuzz::Expect((adapter.GraphicsRegister(pc::gc::Mode) & 0x03) == 0, "write mode 0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::SplitInput input = fuzz::Split(data, size);
    fuzz::Choices choose(input.seed);
    const auto folder = fuzz::ScratchFolder();
    fuzz::WriteFile(folder / "FUZZ.QPL", input.file);

    pc::VideoAdapter adapter;
    dos::DosFiles files(folder.string());
    dos::ParagraphArena memory(fuzz::kArenaParagraphs);
    fuzz::FillArena(memory);
    picture::PictureLibrary library(adapter, files, memory);

    const std::string fileName = picture::AppendNul(choose.Below(2) ? "FUZZ.QPL" : "fuzz.qpl");
    const int16_t opened = library.OpenPictureLibrary(picture::CountedName(fileName));
    fuzz::CheckResult(opened);
    fuzz::Expect(files.OpenCount() == (opened ? 1 : 0), "only the library file is open");
    if (!opened)
        return 0;

    const picture::QplDirectory &directory = library.State().directory;
    const std::size_t entries =
        std::min<std::size_t>(directory.entryCount, picture::kDirectorySlots);
    std::string extraName(8 + choose.Below(8), 'a');
    for (char &c : extraName)
        c = static_cast<char>(choose.Next());
    extraName = picture::AppendNul(extraName);

    for (const int16_t mode : fuzz::kScreenModes) {
        adapter.SetMode(static_cast<pc::ScreenMode>(mode));
        fuzz::CheckResult(library.SetPictureScreenMode(mode));
        const auto page = static_cast<int16_t>(choose.Below(library.State().lastPage + 2u));
        fuzz::CheckResult(library.SelectVideoPage(page));
        // A buffer of the library's own, or now and then one the caller lends.
        uint16_t lent = 0;
        if (choose.Below(4) == 0) {
            const dos::DosResult block = memory.Allocate(picture::kParcelBufferParagraphs);
            if (!block.Failed())
                lent = static_cast<uint16_t>(block.value);
        }
        fuzz::CheckResult(library.AllocateParcelBuffer(lent));
        fuzz::FillArena(memory);

        for (std::size_t k = 0; k <= entries; ++k) {
            const std::string name = k < entries ? CallerName(directory.entries[k]) : extraName;
            const picture::CountedName counted(name);
            picture::PictureInfo info;
            fuzz::CheckResult(library.GetLibraryPictureInfo(info, counted));
            const int16_t x = choose.Coordinate(static_cast<int16_t>(library.State().maxX));
            const int16_t y = choose.Coordinate(static_cast<int16_t>(library.State().maxY));
            const int16_t paletteOption = choose.Option();
            const int16_t blankingOption = choose.Option();
            fuzz::CheckResult(
                library.ShowLibraryPicture(x, y, paletteOption, blankingOption, counted));
            fuzz::Expect(files.OpenCount() == 1, "only the library file stays open");
            fuzz::CheckArenaOutside(memory, library.State().parcelSegment,
                                    picture::kParcelBufferBytes);
            if (library.State().drawMethod == picture::DrawMethod::Planar)
                CheckRegistersAtRest(adapter);
            if (blankingOption != 0 && (blankingOption & 0xFF) != 0xFF)
                adapter.SetRefresh(true);
        }
        fuzz::CheckResult(library.FreeParcelBuffer());
        if (lent != 0)
            (void)memory.Release(lent);
    }
    fuzz::CheckResult(library.ClosePictureLibrary());
    fuzz::Expect(files.OpenCount() == 0, "closing leaves nothing open");
    return 0;
}
