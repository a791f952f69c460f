// A picture file from the fuzzer, reported on with GetPictureFileInfo and shown with
// ShowPictureFile in each of the eight screen modes, at positions, video pages and options
// the input chooses. Besides the sanitizers' checks: every call closes the file it opened,
// the library's own open library is left alone, the registers are at rest after a planar
// picture, and the information block is only written on success.
#include "fuzz/fuzz_support.h"

#include "dos/dos_files.h"
#include "dos/paragraph_arena.h"
#include "pc/video_adapter.h"
#include "picture/picture_library.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::SplitInput input = fuzz::Split(data, size);
    fuzz::Choices choose(input.seed);
    const auto folder = fuzz::ScratchFolder();
    fuzz::WriteFile(folder / "FUZZ.QPX", input.file);

    pc::VideoAdapter adapter;
    dos::DosFiles files(folder.string());
    dos::ParagraphArena memory(fuzz::kArenaParagraphs);
    fuzz::FillArena(memory);
    picture::PictureLibrary library(adapter, files, memory);
    const std::string name = picture::AppendNul(choose.Below(2) ? "FUZZ.QPX" : "fuzz.Qpx");
    const picture::CountedName counted(name);

    for (const int16_t mode : fuzz::kScreenModes) {
        adapter.SetMode(static_cast<pc::ScreenMode>(mode));
        fuzz::CheckResult(library.SetPictureScreenMode(mode));
        fuzz::CheckResult(library.SelectVideoPage(
            static_cast<int16_t>(choose.Below(library.State().lastPage + 2u))));
        fuzz::CheckResult(library.AllocateParcelBuffer(0));
        fuzz::FillArena(memory);

        picture::PictureInfo info{1, 2, 3, 4, 5, 6, 7};
        const picture::PictureInfo untouched = info;
        const int16_t reported = library.GetPictureFileInfo(info, counted);
        fuzz::CheckResult(reported);
        fuzz::Expect(reported != 0 || info == untouched, "a failed report writes nothing");
        fuzz::Expect(files.OpenCount() == 0, "the report closes the picture file");

        const int repeats = 1 + static_cast<int>(choose.Below(2));
        for (int r = 0; r < repeats; ++r) {
            const int16_t x = choose.Coordinate(static_cast<int16_t>(library.State().maxX));
            const int16_t y = choose.Coordinate(static_cast<int16_t>(library.State().maxY));
            const int16_t paletteOption = choose.Option();
            const int16_t blankingOption = choose.Option();
            const int16_t shown =
                library.ShowPictureFile(x, y, paletteOption, blankingOption, counted);
            fuzz::CheckResult(shown);
            fuzz::Expect(files.OpenCount() == 0, "the show closes the picture file");
            fuzz::CheckArenaOutside(memory, library.State().parcelSegment,
                                    picture::kParcelBufferBytes);
            fuzz::Expect(!library.State().pictureOpen, "no picture file is left open");
            if (reported == 0)
                fuzz::Expect(shown == 0, "a picture that cannot be reported on is not shown");
            if (library.State().drawMethod == picture::DrawMethod::Planar) {
                fuzz::Expect(adapter.SequencerRegister(pc::seq::MapMask) == 0x0F,
                             "Map Mask restored");
                fuzz::Expect(adapter.GraphicsRegister(pc::gc::BitMask) == 0xFF,
                             "Bit Mask restored");
                fuzz::Expect((adapter.GraphicsRegister(pc::gc::Mode) & 0x03) == 0, "write mode 0");
            }
            adapter.SetRefresh(true);
        }
        fuzz::CheckResult(library.FreeParcelBuffer());
    }
    return 0;
}
