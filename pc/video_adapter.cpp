// The adapter's construction and its mode sets: each mode's memory cleared as the BIOS
// clears it, the sequencer and graphics controller reset, and the mode's standard palette.
#include "pc/video_adapter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#if !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pc {

namespace {

// The 64 colours of the EGA: bits 0-2 blue, green, red at two thirds, bits 3-5 the same
// at one third.
Rgb6 EgaColour(uint8_t index) {
    auto level = [&](int primary, int secondary) {
        return static_cast<uint8_t>(((index >> primary) & 1) * 42 +
                                    ((index >> secondary) & 1) * 21);
    };
    return Rgb6{level(2, 5), level(1, 4), level(0, 3)};
}

// Attribute palette of the 16-colour modes on the EGA-compatible 64-colour table: brown
// at 14h, the bright colours at 38h-3Fh.
constexpr std::array<uint8_t, 17> kEgaPaletteRegisters = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                          0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                          0x3C, 0x3D, 0x3E, 0x3F, 0x00};

Rgb6 StandardColour(int attribute) {
    return EgaColour(kEgaPaletteRegisters[attribute & 15]);
}

constexpr uint32_t kHerculesPageBytes = 0x8000;

// The bytes of each plane that a planar mode's screen shows.
uint32_t PlanarScreenBytes(ScreenMode mode) {
    switch (mode) {
    case ScreenMode::Ega320:
        return 40u * 200u;
    case ScreenMode::Ega640x200:
        return 80u * 200u;
    case ScreenMode::Ega640x350:
        return 80u * 350u;
    default:
        return 80u * 480u;
    }
}

} // namespace

bool IsKnownScreenMode(int mode) {
    switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 12:
    case 13:
        return true;
    default:
        return false;
    }
}

namespace {

// Window memory blocks, taken from the system as anonymous memory: zero, and given a page
// at a time as the pages are first used, so that what a mode never reaches costs nothing.
// The linear and B000h windows.
constexpr size_t kBlockBytes = 2 * VideoAdapter::kPlaneBytes;

#if defined(__EMSCRIPTEN__)
uint8_t *TakeBlock() {
    void *bytes = std::calloc(kBlockBytes, 1);
    if (!bytes)
        throw std::bad_alloc();
    return static_cast<uint8_t *>(bytes);
}
void LetGo(uint8_t *bytes) {
    std::free(bytes);
}
#else
uint8_t *TakeBlock() {
    void *bytes =
        ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<uint8_t *>(bytes);
}
void LetGo(uint8_t *bytes) {
    ::munmap(bytes, kBlockBytes);
}
#endif

// Pages made ready for writing ahead of use, in one call. The call takes whole pages from
// a page's start; it only maps them, so the bytes before `from` in its page are untouched.
void PreparePages(uint8_t *from, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    static const auto pageBytes = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(from) & ~(pageBytes - 1);
    const auto end = reinterpret_cast<uintptr_t>(from) + bytes;
    if (pageBytes > 0 && bytes > 0) // advice: nothing is lost if it is refused
        (void)::madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)bytes;
#endif
}

} // namespace

VideoAdapter::WindowMemory::WindowMemory() : bytes(TakeBlock()) {
    static_assert(kBytes == kBlockBytes);
    // The planes are the adapter's own arrays, zero and in memory from the start.
    preparedBytes[VideoAdapter::kPlanesWindow] = kPlaneBytes;
}

VideoAdapter::WindowMemory::WindowMemory(const WindowMemory &other)
    : bytes(TakeBlock()),
      written(other.written), preparedBytes{kPlaneBytes, kPlaneBytes, kPlaneBytes} {
    std::memcpy(bytes, other.bytes, kBytes);
}

VideoAdapter::WindowMemory &VideoAdapter::WindowMemory::operator=(const WindowMemory &other) {
    if (this != &other) {
        // The copy takes this block away with its own marks.
        WindowMemory copy(other);
        std::swap(bytes, copy.bytes);
        std::swap(written, copy.written);
        std::swap(preparedBytes, copy.preparedBytes);
    }
    return *this;
}

VideoAdapter::WindowMemory::~WindowMemory() {
    LetGo(bytes);
}

VideoAdapter::VideoAdapter(AdapterKind kind) : kind_(kind) {
    // The first adapter of a program (a render's, the catalogue's) almost always lies in
    // memory the program has not used yet: its pages are made ready in one call instead of
    // a page fault for each of the 64 that the zeroing reaches. Only the first: later ones
    // mostly reuse memory let go, and on many threads at once the call would hold the
    // process's memory map while the others map theirs.
    static std::atomic_flag prepared;
    if (!prepared.test_and_set(std::memory_order_relaxed))
        PreparePages(planes_[0].data(), sizeof planes_);
    for (auto &plane : planes_)
        plane.fill(0);
    SetMode(ScreenMode::Text);
}

void VideoAdapter::ClearWindow(Window window, uint32_t screenBytes) {
    if (!memory_.written[window]) {
        // Still zero. The screen's pages are made ready in one call, once: a page that a
        // drawing first reads and then writes would cost the system two faults. (The
        // planes are in memory from the start.)
        if (screenBytes <= memory_.preparedBytes[window])
            return;
        PreparePages(window == kLinearWindow ? LinearBytes() : MonoBytes(), screenBytes);
        memory_.preparedBytes[window] = screenBytes;
        return;
    }
    memory_.written[window] = false;
    memory_.preparedBytes[window] = kPlaneBytes;
    if (window == kPlanesWindow)
        for (auto &plane : planes_)
            plane.fill(0);
    else if (window == kLinearWindow)
        std::memset(LinearBytes(), 0, kPlaneBytes);
    else
        std::memset(MonoBytes(), 0, kPlaneBytes);
}

void VideoAdapter::SetMode(ScreenMode mode) {
    mode_ = mode;
    window_ = mode == ScreenMode::Vga256 ? GraphicsWindow::Linear : GraphicsWindow::Planar;

    sequencer_.fill(0);
    graphics_.fill(0);
    sequencer_[seq::MapMask] = 0x0F;
    graphics_[gc::BitMask] = 0xFF;
    graphics_[gc::ColourDontCare] = 0x0F;
    seqIndex_ = 0;
    gcIndex_ = 0;
    latches_.fill(0);
    Recompute();

    switch (mode) {
    case ScreenMode::Text:
        memory_.written[kMonoWindow] = true;
        for (uint32_t i = kColourTextOffset; i < kColourTextOffset + 80u * 25u * 2u; i += 2) {
            MonoBytes()[i] = ' ';
            MonoBytes()[i + 1] = 0x07;
        }
        break;
    case ScreenMode::Cga320:
    case ScreenMode::Cga640:
        if (memory_.written[kMonoWindow])
            std::fill(MonoBytes() + kColourTextOffset, MonoBytes() + kPlaneBytes, uint8_t{0});
        break;
    case ScreenMode::Hercules:
        ClearWindow(kMonoWindow, kHerculesPageBytes);
        break;
    case ScreenMode::Vga256:
        ClearWindow(kLinearWindow, 320u * 200u);
        break;
    default:
        ClearWindow(kPlanesWindow, PlanarScreenBytes(mode));
        break;
    }

    dac_.fill(Rgb6{});
    switch (mode) {
    case ScreenMode::Text:
    case ScreenMode::Ega640x350:
    case ScreenMode::Vga640x480:
        paletteRegisters_ = kEgaPaletteRegisters;
        for (uint8_t i = 0; i < 64; ++i)
            dac_[i] = EgaColour(i);
        break;
    case ScreenMode::Vga256:
        for (int i = 0; i < 17; ++i)
            paletteRegisters_[i] = static_cast<uint8_t>(i < 16 ? i : 0);
        for (int i = 0; i < 16; ++i)
            dac_[i] = StandardColour(i);
        for (int i = 0; i < 16; ++i) {
            const auto grey = static_cast<uint8_t>(i * 63 / 15);
            dac_[16 + i] = Rgb6{grey, grey, grey};
        }
        for (int i = 0; i < 216; ++i) {
            auto step = [](int v) { return static_cast<uint8_t>(v * 63 / 5); };
            dac_[32 + i] = Rgb6{step(i / 36), step((i / 6) % 6), step(i % 6)};
        }
        break;
    case ScreenMode::Cga320:
        paletteRegisters_.fill(0);
        for (int i = 0; i < 4; ++i)
            paletteRegisters_[i] = static_cast<uint8_t>(i);
        dac_[1] = StandardColour(11); // light cyan
        dac_[2] = StandardColour(13); // light magenta
        dac_[3] = StandardColour(15); // white
        break;
    case ScreenMode::Cga640:
    case ScreenMode::Hercules:
        paletteRegisters_.fill(0);
        paletteRegisters_[1] = 1;
        dac_[1] = StandardColour(15);
        break;
    default: // the 200-line planar modes
        for (int i = 0; i < 17; ++i)
            paletteRegisters_[i] = static_cast<uint8_t>(i < 16 ? i : 0);
        for (int i = 0; i < 16; ++i)
            dac_[i] = StandardColour(i);
        break;
    }
    refreshOn_ = true;
    ++generation_;
}

} // namespace pc
