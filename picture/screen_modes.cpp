// The mode table, video pages, adapter detection and the display-control steps of drawing.
#include "picture/picture_library.h"

namespace picture {

namespace {

// In each row bytes/row times px/byte equals maxX + 1: mode 1 gives 80 * 4 = 320 and mode 3 gives
// 90 * 8 = 720. Page size is in 16-byte paragraphs, so it adds straight to a segment; a mode with
// last page 0 accepts page 0 alone.
constexpr ModeGeometry kModeTable[] = {
    // mode, method,                 base,   bytes/row, px/byte, maxX, maxY, page paras, last page
    {1, DrawMethod::TwoBank, 0xB800, 80, 4, 319, 199, 0x400, 1},
    {2, DrawMethod::TwoBank, 0xB800, 80, 8, 639, 199, 0x400, 1},
    {3, DrawMethod::Hercules, 0xB000, 90, 8, 719, 347, 0, 0},
    {7, DrawMethod::Planar, 0xA000, 40, 8, 319, 199, 0x200, 7},
    {8, DrawMethod::Planar, 0xA000, 80, 8, 639, 199, 0x400, 3},
    {9, DrawMethod::Planar, 0xA000, 80, 8, 639, 349, 0x800, 1},
    {12, DrawMethod::Planar, 0xA000, 80, 8, 639, 479, 0, 0},
    {13, DrawMethod::BytePerPixel, 0xA000, 320, 1, 319, 199, 0, 0},
};

constexpr uint16_t kDefaultBytesPerRow = 80;

// Video BIOS and BIOS calls of the detection.
constexpr uint16_t kReadDisplayCombination = 0x1A00; // INT 10h AX=1A00h
constexpr uint8_t kFunctionSupported = 0x1A;         // AL on return from a VGA BIOS
constexpr uint16_t kReturnEgaInformation = 0x0010;   // INT 10h AH=12h, BL=10h
constexpr uint16_t kInitialVideoModeBits = 0x0030;   // INT 11h bits 4-5
constexpr uint16_t kMonochrome80x25 = 0x0030;
constexpr uint8_t kRetraceBit = 0x80; // port 3BAh
constexpr uint32_t kRetraceReads = 65536;

constexpr uint8_t kBlankUntilDone = 0xFF; // blanking option -1

} // namespace

std::optional<ModeGeometry> FindModeGeometry(int16_t mode) {
    for (const ModeGeometry &row : kModeTable)
        if (row.mode == mode)
            return row;
    return std::nullopt;
}

// Returns -1 on success and 0 for a mode the table lacks. On failure the row width and base hold
// the defaults, while the draw method, limits and segment stay as an earlier call left them;
// modeSet tells the two apart.
int16_t PictureLibrary::SetPictureScreenMode(const int16_t &mode) {
    state_.modeSet = true;
    state_.bytesPerRow = kDefaultBytesPerRow;
    state_.videoBase = pc::segment::Graphics;
    const std::optional<ModeGeometry> row = FindModeGeometry(mode);
    if (!row) {
        state_.modeSet = false;
        return 0;
    }
    state_.drawMethod = row->drawMethod;
    state_.pixelsPerByte = row->pixelsPerByte;
    state_.maxX = row->maxX;
    state_.maxY = row->maxY;
    state_.pageParagraphs = row->pageParagraphs;
    state_.lastPage = row->lastPage;
    state_.bytesPerRow = row->bytesPerRow;
    state_.videoBase = row->videoBase;
    // Drawing starts at page 0 after each mode change, whatever page was selected before.
    state_.videoSegment = state_.videoBase;
    return -1;
}

int16_t PictureLibrary::SelectVideoPage(const int16_t &page) {
    // With modeSet false, lastPage may still belong to an earlier mode, so it must not decide
    // alone.
    if (!state_.modeSet || page < 0 || page > state_.lastPage)
        return 0;
    // Mode 9, page 1: A000h + 1 * 800h = segment A800h.
    state_.videoSegment = static_cast<uint16_t>(state_.videoBase + page * state_.pageParagraphs);
    return -1;
}

namespace {

bool AnswersDisplayCombination(const pc::VideoAdapter &adapter) {
    uint16_t bx = 0;
    const uint16_t ax = adapter.ReadDisplayCombination(kReadDisplayCombination, bx);
    // AL goes in as 0, so a BIOS that leaves AX alone does not match.
    return (ax & 0xFF) == kFunctionSupported;
}

bool AnswersEgaInformation(const pc::VideoAdapter &adapter) {
    uint16_t bx = kReturnEgaInformation;
    uint16_t cx = 0;
    adapter.GetEgaInformation(bx, cx);
    // CX goes in as 0, so a BIOS that leaves it untouched counts as no EGA.
    return cx != 0;
}

bool StartsInMonochromeMode(const pc::VideoAdapter &adapter) {
    return (adapter.EquipmentList() & kInitialVideoModeBits) == kMonochrome80x25;
}

// The status bit follows the vertical retrace on a Hercules card and stays still on a plain
// monochrome adapter.
bool RetraceBitMoves(pc::VideoAdapter &adapter) {
    const uint8_t first = adapter.In(pc::port::MonoStatus) & kRetraceBit;
    // The first differing read settles it; a bit that never moves costs the full count, which
    // bounds the wait.
    for (uint32_t i = 0; i < kRetraceReads; ++i)
        if ((adapter.In(pc::port::MonoStatus) & kRetraceBit) != first)
            return true;
    return false;
}

} // namespace

// The order matters: a VGA BIOS also answers the EGA call, so VGA is asked first. The retrace test
// runs only for a monochrome start, and Monochrome remains when nothing else matches.
int16_t PictureLibrary::DetectDisplayAdapter() {
    AdapterCode code = AdapterCode::Monochrome;
    if (AnswersDisplayCombination(adapter_))
        code = AdapterCode::Vga;
    else if (AnswersEgaInformation(adapter_))
        code = AdapterCode::Ega;
    else if (!StartsInMonochromeMode(adapter_))
        code = AdapterCode::Cga;
    else if (RetraceBitMoves(adapter_))
        code = AdapterCode::Hercules;
    state_.adapterCode = code;
    return static_cast<int16_t>(code);
}

void PictureLibrary::TurnDisplayOff() {
    if (state_.drawMethod != DrawMethod::TwoBank)
        adapter_.SetRefresh(false);
}

void PictureLibrary::TurnDisplayOn() {
    if (state_.blankDisplay == kBlankUntilDone && state_.drawMethod != DrawMethod::TwoBank)
        adapter_.SetRefresh(true);
    // Cleared even when refresh was left alone, so a blanking request does not carry over to the
    // next picture.
    state_.blankDisplay = 0;
}

void PictureLibrary::LoadPicturePalette() {
    if (!state_.header.HasPalette())
        return;
    adapter_.SetAllPaletteRegisters(std::span<const uint8_t, 17>(state_.palette.paletteRegisters));
    adapter_.SetDacBlock(0, 256, state_.palette.colourTable);
}

} // namespace picture
