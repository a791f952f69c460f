#pragma once
// The emulated PC video adapter: one object that owns all video state (memory, the
// EGA/VGA sequencer and graphics controller, the attribute palette, the DAC, the refresh
// switch) and answers the video BIOS calls and I/O ports that the picture library and the
// screen services use.
//
// Memory is addressed as in real mode: a segment and a 16-bit offset give the linear
// address segment * 16 + offset. Two windows are backed:
//   A0000h-AFFFFh  planar EGA/VGA memory (four planes of 64 KB behind every address), or,
//                  while mode 13 is set, 64 KB of plain linear memory;
//   B0000h-BFFFFh  64 KB of plain memory: Hercules pages at B000h and B800h, CGA graphics
//                  (two banks, offsets 0 and 2000h) and the 80 x 25 text cells at B800h.
// Anything else is open bus: reads give FFh and writes are dropped. An offset always stays
// inside its 64 KB segment, since it is a 16-bit number; nothing a caller passes can reach
// outside these arrays.
//
// The linear and B000h windows are a block of memory of their own, zero from its
// allocation: the system gives its pages as they are first used, so a window that a mode
// never reaches costs nothing. A mode set clears a window only when something may have
// written it since it was last clear.

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace pc {

enum class AdapterKind : uint8_t { Mda, Hercules, Cga, Ega, Vga };

// Screen modes, in the numbering the screen services and the picture library share.
enum class ScreenMode : uint8_t {
    Text = 0,        // 80 x 25 character cells at B800h
    Cga320 = 1,      // 320 x 200, 2 bits per pixel, two banks at B800h
    Cga640 = 2,      // 640 x 200, 1 bit per pixel, two banks at B800h
    Hercules = 3,    // 720 x 348 monochrome, four banks at B000h
    Ega320 = 7,      // 320 x 200, 16 colours, planar
    Ega640x200 = 8,  // 640 x 200, 16 colours, planar
    Ega640x350 = 9,  // 640 x 350, 16 colours, planar
    Vga640x480 = 12, // 640 x 480, 16 colours, planar
    Vga256 = 13,     // 320 x 200, 256 colours, one byte per pixel
};

// True for the mode numbers above.
bool IsKnownScreenMode(int mode);

namespace port {
constexpr uint16_t MonoStatus = 0x3BA; // bit 7: vertical retrace on a Hercules card
constexpr uint16_t SequencerIndex = 0x3C4;
constexpr uint16_t SequencerData = 0x3C5;
constexpr uint16_t GraphicsIndex = 0x3CE;
constexpr uint16_t GraphicsData = 0x3CF;
} // namespace port

namespace seq {
constexpr uint8_t MapMask = 0x02;
}

namespace gc {
constexpr uint8_t SetReset = 0x00;
constexpr uint8_t EnableSetReset = 0x01;
constexpr uint8_t ColourCompare = 0x02;
constexpr uint8_t DataRotate = 0x03;
constexpr uint8_t ReadMapSelect = 0x04;
constexpr uint8_t Mode = 0x05;
constexpr uint8_t Miscellaneous = 0x06;
constexpr uint8_t ColourDontCare = 0x07;
constexpr uint8_t BitMask = 0x08;

constexpr uint8_t ModeWriteModeBits = 0x03;
constexpr uint8_t ModeReadModeBit = 0x08;
constexpr uint8_t RotateCountBits = 0x07;
constexpr uint8_t RotateFunctionShift = 3; // 0 replace, 1 AND, 2 OR, 3 XOR with the latch
} // namespace gc

namespace segment {
constexpr uint16_t Graphics = 0xA000;
constexpr uint16_t Mono = 0xB000;
constexpr uint16_t Colour = 0xB800;
} // namespace segment

struct PortWrite {
    uint16_t port = 0;
    uint8_t value = 0;
    bool operator==(const PortWrite &) const = default;
};

struct Rgb6 {
    uint8_t red = 0, green = 0, blue = 0; // 6-bit intensities, 0-63
    bool operator==(const Rgb6 &) const = default;
};

class VideoAdapter {
public:
    static constexpr uint32_t kPlaneBytes = 0x10000;
    static constexpr uint32_t kGraphicsBase = 0xA0000;
    static constexpr uint32_t kMonoBase = 0xB0000;
    static constexpr uint32_t kWindowEnd = 0xC0000;
    static constexpr uint16_t kColourTextOffset = 0x8000; // B800h within the B000h window

    explicit VideoAdapter(AdapterKind kind = AdapterKind::Vga);

    AdapterKind Kind() const { return kind_; }
    void SetKind(AdapterKind kind) { kind_ = kind; }

    // ---- video memory, as the CPU sees it -------------------------------------------
    // Read loads the four latches when the planar window is addressed.
    inline uint8_t Read(uint16_t seg, uint16_t offset);
    inline void Write(uint16_t seg, uint16_t offset, uint8_t value);
    // Stretches: count bytes from seg:offset upward, the offset wrapping at 64 KB as a
    // 16-bit offset does. Each byte behaves exactly as Write would; whole planes are filled
    // at once when the registers let every written byte replace the old one.
    inline void Fill(uint16_t seg, uint16_t offset, uint8_t value, uint32_t count);
    inline void Copy(uint16_t seg, uint16_t offset, std::span<const uint8_t> bytes);

    // ---- I/O ports -------------------------------------------------------------------
    inline void Out(uint16_t port, uint8_t value);
    uint8_t In(uint16_t port);

    // A register set as its index port and then its data port would set it: the index port
    // keeps `index`. Without a trace and with the fast paths on, in one step.
    inline void SetIndexedRegister(uint16_t indexPort, uint8_t index, uint8_t value);
    // Read Map Select and then Map Mask, each set as above, with one recompute: how the
    // plane-by-plane writer chooses the plane of every coded row.
    inline void SetReadMapAndMapMask(uint8_t readMap, uint8_t mapMask);

    // A test may hand in a vector that receives every port write; null (the default)
    // records nothing. The vector must outlive the adapter or be detached.
    void TracePortWrites(std::vector<PortWrite> *trace) { trace_ = trace; }

    // ---- fast paths ------------------------------------------------------------------
    // Stretch writes, rows stored straight into one array and registers set in one step
    // give the same memory, latches and registers as byte-by-byte reads and writes and
    // single port writes. On by default; a test turns them off to draw the same picture
    // both ways.
    void SetFastPaths(bool on) { fastPaths_ = on; }
    bool FastPaths() const { return fastPaths_; }

    // seg:offset .. +count when every Read and Write of it is a plain load and store of one
    // array: the stretch lies inside one window without wrapping, and in planar memory the
    // registers make a write a plain store into the one plane that a read gives back
    // (write mode 0 without set/reset, rotation or bit mask; Map Mask of one plane; read
    // mode 0 from that plane). Otherwise (and with the fast paths off) `bytes` is null and
    // the caller takes Read and Write. The stretch is valid until the next register write
    // or mode set; the caller stores into it as Write would.
    struct PlainStretch {
        uint8_t *bytes = nullptr;
        // Planar memory: the adapter, whose latches a read loads from the four planes at
        // planarIndex + i; null in the linear and B000h windows, which have no latches.
        VideoAdapter *latching = nullptr;
        uint32_t planarIndex = 0;

        explicit operator bool() const { return bytes != nullptr; }
        // What Read gives for byte i of the stretch, loading the latches as Read does.
        uint8_t Read(uint32_t i) const {
            if (latching)
                latching->LoadLatches(static_cast<uint16_t>(planarIndex + i));
            return bytes[i];
        }
    };
    inline PlainStretch PlainStretchAt(uint16_t seg, uint16_t offset, uint32_t count);

    // For a writer that selects one plane for reads and writes together (Read Map Select
    // and Map Mask) before every row: true when any such select leaves writes plain stores
    // into that plane and nothing traces the ports, so that the writer may leave the two
    // registers alone while it stores rows through PlainStretchInPlane, and set them once,
    // as the last select would have, before it takes Read and Write and when it is done.
    inline bool PlaneSelectsStayPlain() const;
    // What PlainStretchAt would give after such a select of `plane`, without the select;
    // only while PlaneSelectsStayPlain() holds.
    inline PlainStretch PlainStretchInPlane(uint32_t plane, uint16_t seg, uint16_t offset,
                                            uint32_t count);

    // ---- video BIOS services -----------------------------------------------------------
    // Sets a mode as the BIOS does: memory of the mode cleared, registers reset (Map Mask
    // 0Fh, Bit Mask FFh, write mode 0, no set/reset, no rotation), the mode's standard
    // attribute palette and DAC loaded, refresh on.
    void SetMode(ScreenMode mode);
    ScreenMode Mode() const { return mode_; }
    // INT 10h AX=1002h: the 16 attribute palette registers and the border register.
    void SetAllPaletteRegisters(std::span<const uint8_t, 17> registers);
    void SetPaletteRegister(uint8_t index, uint8_t value);
    // INT 10h AX=1012h: DAC registers first.. first+count-1 from red, green, blue triples.
    void SetDacBlock(uint16_t first, uint16_t count, std::span<const uint8_t> rgb);
    void SetDac(uint8_t index, Rgb6 colour);
    // INT 10h AH=12h BL=36h: screen refresh off (AL=1) or on (AL=0). Only a VGA has it.
    void SetRefresh(bool on);
    // INT 10h AX=1A00h: AL comes back as 1Ah on a VGA; other cards leave AX alone.
    uint16_t ReadDisplayCombination(uint16_t ax, uint16_t &bx) const;
    // INT 10h AH=12h BL=10h: EGA and VGA set CX (switch settings, feature bits); other
    // cards leave it unchanged.
    void GetEgaInformation(uint16_t &bx, uint16_t &cx) const;
    // INT 11h: bits 4-5 are 11b (80 x 25 monochrome) on MDA and Hercules, 10b otherwise.
    uint16_t EquipmentList() const;

    // ---- direct access, for the frame renderer, the screen services and tests ---------
    // The writable spans count as written: a mode set clears them again.
    std::span<uint8_t, kPlaneBytes> Plane(int k) {
        memory_.written[kPlanesWindow] = true;
        return std::span<uint8_t, kPlaneBytes>(PlaneBytes(k & 3), kPlaneBytes);
    }
    std::span<const uint8_t, kPlaneBytes> Plane(int k) const {
        return std::span<const uint8_t, kPlaneBytes>(PlaneBytes(k & 3), kPlaneBytes);
    }
    std::span<uint8_t, kPlaneBytes> Linear() { // mode 13 at A000h
        memory_.written[kLinearWindow] = true;
        return std::span<uint8_t, kPlaneBytes>(LinearBytes(), kPlaneBytes);
    }
    std::span<const uint8_t, kPlaneBytes> Linear() const {
        return std::span<const uint8_t, kPlaneBytes>(LinearBytes(), kPlaneBytes);
    }
    std::span<uint8_t, kPlaneBytes> MonoWindow() { // B000h-BFFFh
        memory_.written[kMonoWindow] = true;
        return std::span<uint8_t, kPlaneBytes>(MonoBytes(), kPlaneBytes);
    }
    std::span<const uint8_t, kPlaneBytes> MonoWindow() const {
        return std::span<const uint8_t, kPlaneBytes>(MonoBytes(), kPlaneBytes);
    }
    const std::array<uint8_t, 4> &Latches() const { return latches_; }
    uint8_t SequencerRegister(uint8_t index) const { return sequencer_[index & 7]; }
    uint8_t GraphicsRegister(uint8_t index) const { return graphics_[index & 15]; }
    uint8_t SequencerIndex() const { return seqIndex_; }
    uint8_t GraphicsIndex() const { return gcIndex_; }
    const std::array<uint8_t, 17> &PaletteRegisters() const { return paletteRegisters_; }
    const std::array<Rgb6, 256> &Dac() const { return dac_; }
    bool RefreshOn() const { return refreshOn_; }
    // The colour the screen shows for a raw pixel value of the current mode (a planar
    // attribute, a CGA colour number, a mode 13 byte), through palette and DAC.
    Rgb6 ColourOfPixelValue(uint8_t value) const;

    // Goes up by one on every change that can alter the picture on the screen; a backend
    // compares it to know whether to present a new frame.
    uint64_t Generation() const { return generation_; }
    void Touch() { ++generation_; }

private:
    enum class GraphicsWindow : uint8_t { Planar, Linear };

    void LoadLatches(uint16_t at) {
        for (int k = 0; k < 4; ++k)
            latches_[k] = planes_[k][at];
    }

    uint8_t *PlaneBytes(int k) { return planes_[k].data(); }
    const uint8_t *PlaneBytes(int k) const { return planes_[k].data(); }
    uint8_t *LinearBytes() const { return memory_.bytes; }
    uint8_t *MonoBytes() const { return memory_.bytes + kPlaneBytes; }
    enum Window : uint8_t { kPlanesWindow, kLinearWindow, kMonoWindow };

    // The linear window, then the B000h window, as one block of memory that the adapter
    // owns, with each window's marks: whether it may hold something other than zero (plain
    // stores, so that marking one costs a write path nothing it must wait for) and how much
    // of it the system has given pages for. A new block reads zero; a copy has a block of
    // its own with the other's bytes and marks.
    struct WindowMemory {
        static constexpr uint32_t kBytes = 2 * kPlaneBytes;
        uint8_t *bytes = nullptr;
        std::array<bool, 3> written{};
        std::array<uint32_t, 3> preparedBytes{}; // of each window (of each plane)

        WindowMemory();
        WindowMemory(const WindowMemory &other);
        WindowMemory &operator=(const WindowMemory &other);
        ~WindowMemory();
    };
    // Zeroes the window's bytes if they may have been written; else makes the pages of its
    // first screenBytes (in each plane) ready to be written.
    void ClearWindow(Window window, uint32_t screenBytes);

    inline void WritePlanar(uint16_t offset, uint8_t value);
    // Where seg:offset .. +count lies inside one window without wrapping: its index in
    // that window's array, or -1 when the stretch needs the general walk.
    inline int32_t GraphicsWindowIndex(uint16_t seg, uint16_t offset, uint32_t count) const;
    // Fill and Copy differ only in where a stretch's bytes come from: one value again and
    // again, or the caller's bytes.
    struct RepeatedByte {
        uint8_t value;
        void Into(uint8_t *to, uint32_t, uint32_t length) const { std::memset(to, value, length); }
        uint8_t At(uint32_t) const { return value; }
    };
    struct ByteSpan {
        const uint8_t *bytes;
        void Into(uint8_t *to, uint32_t done, uint32_t length) const {
            std::memcpy(to, bytes + done, length);
        }
        uint8_t At(uint32_t i) const { return bytes[i]; }
    };
    // The `count` bytes of `source` stored at seg:offset onwards: straight into the planes
    // or the linear window when the stretch lies inside it with plain writes in force,
    // through StoreAnywhere otherwise.
    template <typename Source>
    inline void Store(uint16_t seg, uint16_t offset, uint32_t count, Source source);
    template <typename Source>
    void StoreAnywhere(uint16_t seg, uint16_t offset, uint32_t count, Source source);
    void WritePlanarGeneral(uint16_t offset, uint8_t value);
    inline void WriteRegister(uint16_t dataPort, uint8_t value);
    inline void Recompute();
    inline void RecomputePlainPlane();

    AdapterKind kind_ = AdapterKind::Vga;
    ScreenMode mode_ = ScreenMode::Text;
    GraphicsWindow window_ = GraphicsWindow::Planar;

    // The planes stay inside the object: the planar writers' stores then need no pointer
    // loaded first. The other two windows, which a planar screen never uses, are a block
    // of their own. Zeroed by the constructor (ZeroPlanes).
    std::array<std::array<uint8_t, kPlaneBytes>, 4> planes_;
    WindowMemory memory_;
    std::array<uint8_t, 4> latches_{};

    std::array<uint8_t, 8> sequencer_{};
    std::array<uint8_t, 16> graphics_{};
    uint8_t seqIndex_ = 0;
    uint8_t gcIndex_ = 0;
    // Derived from the registers whenever one is written.
    bool plainWrites_ = true; // write mode 0, no set/reset, no rotation, replace, all bits
    uint8_t mapMask_ = 0x0F;
    int8_t plainPlane_ = -1; // the one plane that plain reads and writes reach, or -1
    bool fastPaths_ = true;

    std::array<uint8_t, 17> paletteRegisters_{};
    std::array<Rgb6, 256> dac_{};
    bool refreshOn_ = true;
    mutable uint32_t retraceReads_ = 0; // drives the Hercules retrace bit

    std::vector<PortWrite> *trace_ = nullptr;
    uint64_t generation_ = 0;
};

// ---- inline hot path ---------------------------------------------------------------------

inline uint8_t VideoAdapter::Read(uint16_t seg, uint16_t offset) {
    const uint32_t address = (uint32_t{seg} << 4) + offset;
    if (address >= kGraphicsBase && address < kMonoBase) {
        const uint16_t at = static_cast<uint16_t>(address - kGraphicsBase);
        if (window_ == GraphicsWindow::Linear)
            return LinearBytes()[at];
        LoadLatches(at);
        if (graphics_[gc::Mode] & gc::ModeReadModeBit) {
            // Read mode 1: a bit is set where every plane not "don't care" matches the
            // colour compare register.
            uint8_t result = 0xFF;
            for (int k = 0; k < 4; ++k) {
                if (!(graphics_[gc::ColourDontCare] & (1u << k)))
                    continue;
                const uint8_t want = (graphics_[gc::ColourCompare] & (1u << k)) ? 0xFF : 0x00;
                result &= static_cast<uint8_t>(~(latches_[k] ^ want));
            }
            return result;
        }
        return latches_[graphics_[gc::ReadMapSelect] & 3];
    }
    if (address >= kMonoBase && address < kWindowEnd)
        return MonoBytes()[address - kMonoBase];
    return 0xFF;
}

inline void VideoAdapter::WritePlanar(uint16_t offset, uint8_t value) {
    memory_.written[kPlanesWindow] = true;
    if (plainWrites_) {
        for (int k = 0; k < 4; ++k)
            if (mapMask_ & (1u << k))
                planes_[k][offset] = value;
        return;
    }
    WritePlanarGeneral(offset, value);
}

inline void VideoAdapter::Write(uint16_t seg, uint16_t offset, uint8_t value) {
    const uint32_t address = (uint32_t{seg} << 4) + offset;
    if (address >= kGraphicsBase && address < kMonoBase) {
        const uint16_t at = static_cast<uint16_t>(address - kGraphicsBase);
        if (window_ == GraphicsWindow::Linear) {
            memory_.written[kLinearWindow] = true;
            LinearBytes()[at] = value;
        } else {
            WritePlanar(at, value);
        }
        ++generation_;
    } else if (address >= kMonoBase && address < kWindowEnd) {
        memory_.written[kMonoWindow] = true;
        MonoBytes()[address - kMonoBase] = value;
        ++generation_;
    }
}

inline int32_t VideoAdapter::GraphicsWindowIndex(uint16_t seg, uint16_t offset,
                                                 uint32_t count) const {
    const uint32_t address = (uint32_t{seg} << 4) + offset;
    if (count > 0x10000u - offset || address < kGraphicsBase || address + count > kMonoBase)
        return -1;
    return static_cast<int32_t>(address - kGraphicsBase);
}

// The decoders' runs and literal stretches nearly always lie inside the graphics window
// with plain writes in force: those go straight to the planes.
template <typename Source>
inline void VideoAdapter::Store(uint16_t seg, uint16_t offset, uint32_t count, Source source) {
    const int32_t at = GraphicsWindowIndex(seg, offset, count);
    if (at < 0 || !(plainWrites_ || window_ == GraphicsWindow::Linear) || !fastPaths_) {
        StoreAnywhere(seg, offset, count, source);
        return;
    }
    if (window_ == GraphicsWindow::Linear) {
        memory_.written[kLinearWindow] = true;
        source.Into(LinearBytes() + at, 0, count);
    } else {
        memory_.written[kPlanesWindow] = true;
        for (int k = 0; k < 4; ++k)
            if (mapMask_ & (1u << k))
                source.Into(PlaneBytes(k) + at, 0, count);
    }
    ++generation_;
}

inline void VideoAdapter::Fill(uint16_t seg, uint16_t offset, uint8_t value, uint32_t count) {
    Store(seg, offset, count, RepeatedByte{value});
}

inline void VideoAdapter::Copy(uint16_t seg, uint16_t offset, std::span<const uint8_t> bytes) {
    Store(seg, offset, static_cast<uint32_t>(bytes.size()), ByteSpan{bytes.data()});
}

inline void VideoAdapter::WriteRegister(uint16_t dataPort, uint8_t value) {
    if (dataPort == port::SequencerData) {
        if (seqIndex_ < sequencer_.size())
            sequencer_[seqIndex_] = value;
    } else if (gcIndex_ < 9) {
        graphics_[gcIndex_] = value;
    }
    Recompute();
}

inline void VideoAdapter::Recompute() {
    mapMask_ = sequencer_[seq::MapMask] & 0x0F;
    plainWrites_ = (graphics_[gc::Mode] & gc::ModeWriteModeBits) == 0 &&
                   (graphics_[gc::EnableSetReset] & 0x0F) == 0 && graphics_[gc::DataRotate] == 0 &&
                   graphics_[gc::BitMask] == 0xFF;
    RecomputePlainPlane();
}

inline void VideoAdapter::RecomputePlainPlane() {
    const uint8_t readPlane = graphics_[gc::ReadMapSelect] & 3;
    plainPlane_ = plainWrites_ && mapMask_ == (1u << readPlane) &&
                          !(graphics_[gc::Mode] & gc::ModeReadModeBit)
                      ? static_cast<int8_t>(readPlane)
                      : int8_t{-1};
}

inline void VideoAdapter::SetIndexedRegister(uint16_t indexPort, uint8_t index, uint8_t value) {
    if (trace_ || !fastPaths_) {
        Out(indexPort, index);
        Out(static_cast<uint16_t>(indexPort + 1), value);
        return;
    }
    if (indexPort == port::SequencerIndex)
        seqIndex_ = index;
    else
        gcIndex_ = index;
    WriteRegister(static_cast<uint16_t>(indexPort + 1), value);
}

inline void VideoAdapter::SetReadMapAndMapMask(uint8_t readMap, uint8_t mapMask) {
    if (trace_ || !fastPaths_) {
        SetIndexedRegister(port::GraphicsIndex, gc::ReadMapSelect, readMap);
        SetIndexedRegister(port::SequencerIndex, seq::MapMask, mapMask);
        return;
    }
    gcIndex_ = gc::ReadMapSelect;
    graphics_[gc::ReadMapSelect] = readMap;
    seqIndex_ = seq::MapMask;
    sequencer_[seq::MapMask] = mapMask;
    // Neither register takes part in plainWrites_.
    mapMask_ = mapMask & 0x0F;
    RecomputePlainPlane();
}

inline VideoAdapter::PlainStretch VideoAdapter::PlainStretchAt(uint16_t seg, uint16_t offset,
                                                               uint32_t count) {
    PlainStretch stretch;
    const uint32_t address = (uint32_t{seg} << 4) + offset;
    if (!fastPaths_ || count > 0x10000u - offset)
        return stretch;
    if (address >= kGraphicsBase && address + count <= kMonoBase) {
        const uint32_t at = address - kGraphicsBase;
        if (window_ == GraphicsWindow::Linear) {
            memory_.written[kLinearWindow] = true;
            stretch.bytes = LinearBytes() + at;
        } else if (plainPlane_ >= 0) {
            memory_.written[kPlanesWindow] = true;
            stretch.bytes = PlaneBytes(plainPlane_) + at;
            stretch.latching = this;
            stretch.planarIndex = at;
        } else {
            return stretch;
        }
    } else if (address >= kMonoBase && address + count <= kWindowEnd) {
        memory_.written[kMonoWindow] = true;
        stretch.bytes = MonoBytes() + (address - kMonoBase);
    } else {
        return stretch;
    }
    ++generation_;
    return stretch;
}

inline bool VideoAdapter::PlaneSelectsStayPlain() const {
    return fastPaths_ && !trace_ && plainWrites_ && window_ == GraphicsWindow::Planar &&
           !(graphics_[gc::Mode] & gc::ModeReadModeBit);
}

// Stretches that PlainStretchAt would find in the B000h window are left to Read and Write.
inline VideoAdapter::PlainStretch
VideoAdapter::PlainStretchInPlane(uint32_t plane, uint16_t seg, uint16_t offset, uint32_t count) {
    PlainStretch stretch;
    const uint32_t address = (uint32_t{seg} << 4) + offset;
    if (count > 0x10000u - offset || address < kGraphicsBase || address + count > kMonoBase)
        return stretch;
    const uint32_t at = address - kGraphicsBase;
    memory_.written[kPlanesWindow] = true;
    stretch.bytes = PlaneBytes(static_cast<int>(plane & 3)) + at;
    stretch.latching = this;
    stretch.planarIndex = at;
    ++generation_;
    return stretch;
}

inline void VideoAdapter::Out(uint16_t port, uint8_t value) {
    if (trace_)
        trace_->push_back({port, value});
    switch (port) {
    case port::SequencerIndex:
        seqIndex_ = value;
        break;
    case port::GraphicsIndex:
        gcIndex_ = value;
        break;
    case port::SequencerData:
    case port::GraphicsData:
        WriteRegister(port, value);
        break;
    default:
        break;
    }
}

} // namespace pc
