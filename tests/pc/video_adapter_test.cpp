/*
 * Checks the adapter itself: how writes pass through registers and latches into memory, when that
 * memory is cleared, and how each kind of card answers identification calls. Most tests set a
 * mode, set registers through the index and data ports, write, and then look at the bytes directly
 * through spans such as Plane and Linear. A large group guards the clearing of memory, which
 * depends on the adapter knowing that something was written. These tests read through const
 * adapters or as_const, because a span from a non-const adapter is itself a way of writing.
 */
#include "pc/video_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace pc {
namespace {

// The index must go out first, as the data port writes to whichever register was selected last.
// The index stays on that register afterwards.
void SetGc(VideoAdapter &a, uint8_t index, uint8_t value) {
    a.Out(port::GraphicsIndex, index);
    a.Out(port::GraphicsData, value);
}
void SetMapMask(VideoAdapter &a, uint8_t value) {
    a.Out(port::SequencerIndex, seq::MapMask);
    a.Out(port::SequencerData, value);
}

// Each case: planes hold `before` at offset 0; the byte is read (loading the latches),
// then the registers are set and `value` written. Expected bytes per plane afterwards.
struct PlanarWriteCase {
    const char *name;
    uint8_t writeMode, mapMask, bitMask, value;
    std::array<uint8_t, 4> before, after;
};

// In the bit mask case 0xF0 lets only the upper four bits change, so writing 0 turns a latched
// 0x33 into 0x03. In write mode 2 each of the low four bits of the value fills one plane: 0x0A
// under bit mask 0x10 clears that bit in planes 0 and 2 (0xFF to 0xEF) and sets it in planes 1 and
// 3 (0x00 to 0x10).
constexpr PlanarWriteCase kPlanarWrites[] = {
    {"mode0_all_planes_all_bits", 0, 0x0F, 0xFF, 0x5A, {0, 0, 0, 0}, {0x5A, 0x5A, 0x5A, 0x5A}},
    {"mode0_map_mask_one_plane", 0, 0x08, 0xFF, 0x5A, {1, 2, 3, 4}, {1, 2, 3, 0x5A}},
    {"mode0_bit_mask_keeps_latch",
     0,
     0x0F,
     0xF0,
     0x00,
     {0xFF, 0x0F, 0x33, 0xAA},
     {0x0F, 0x0F, 0x03, 0x0A}},
    {"mode2_colour_bits_to_planes",
     2,
     0x0F,
     0xFF,
     0x05,
     {0, 0xFF, 0, 0xFF},
     {0xFF, 0x00, 0xFF, 0x00}},
    {"mode2_one_pixel_keeps_other_seven",
     2,
     0x0F,
     0x10,
     0x0A,
     {0xFF, 0x00, 0xFF, 0x00},
     {0xEF, 0x10, 0xEF, 0x10}},
    {"mode2_colour0_clears_pixel_everywhere",
     2,
     0x0F,
     0x80,
     0x00,
     {0xFF, 0xFF, 0xFF, 0xFF},
     {0x7F, 0x7F, 0x7F, 0x7F}},
    {"mode2_high_colour_bits_ignored", 2, 0x0F, 0xFF, 0xF1, {0, 0, 0, 0}, {0xFF, 0, 0, 0}},
};

class PlanarWrites : public ::testing::TestWithParam<PlanarWriteCase> {};

TEST_P(PlanarWrites, FollowLatchesMapMaskAndBitMask) {
    const auto &c = GetParam();
    VideoAdapter a;
    a.SetMode(ScreenMode::Vga640x480);
    // Storing through the span goes past the latches, so the read that follows is needed to load
    // them. Without it, the bits outside the bit mask would not come from the bytes in `before`.
    for (int k = 0; k < 4; ++k)
        a.Plane(k)[0] = c.before[k];
    (void)a.Read(segment::Graphics, 0);
    SetGc(a, gc::Mode, c.writeMode);
    SetGc(a, gc::BitMask, c.bitMask);
    SetMapMask(a, c.mapMask);
    a.Write(segment::Graphics, 0, c.value);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(a.Plane(k)[0], c.after[k]) << "plane " << k;
}

INSTANTIATE_TEST_SUITE_P(Table, PlanarWrites, ::testing::ValuesIn(kPlanarWrites),
                         [](const auto &instance) { return std::string(instance.param.name); });

TEST(VideoAdapter, ReadLoadsAllLatchesAndReturnsSelectedPlane) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Vga640x480);
    for (int k = 0; k < 4; ++k)
        a.Plane(k)[100] = static_cast<uint8_t>(0x10 * (k + 1));
    // Read map select only picks the byte returned, here plane 2's 0x30; the latches still take
    // all four planes.
    SetGc(a, gc::ReadMapSelect, 2);
    EXPECT_EQ(a.Read(segment::Graphics, 100), 0x30);
    EXPECT_EQ(a.Latches(), (std::array<uint8_t, 4>{0x10, 0x20, 0x30, 0x40}));
}

TEST(VideoAdapter, IndexRegistersStayWhereLastSet) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Vga640x480);
    a.Out(port::GraphicsIndex, gc::BitMask);
    a.Out(port::GraphicsData, 0x80);
    // With no new index, the second value replaces the first in the same register instead of
    // moving on to the next one.
    a.Out(port::GraphicsData, 0x40);
    EXPECT_EQ(a.GraphicsRegister(gc::BitMask), 0x40);
    EXPECT_EQ(a.GraphicsIndex(), gc::BitMask);
}

TEST(VideoAdapter, OffsetsWrapInsideTheSegment) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Vga256);
    std::array<uint8_t, 4> bytes{1, 2, 3, 4};
    // Four bytes from 0xFFFE: two fit before the end of the segment and the other two land at
    // offsets 0 and 1.
    a.Copy(segment::Graphics, 0xFFFE, bytes);
    EXPECT_EQ(a.Linear()[0xFFFE], 1);
    EXPECT_EQ(a.Linear()[0xFFFF], 2);
    EXPECT_EQ(a.Linear()[0], 3);
    EXPECT_EQ(a.Linear()[1], 4);
}

TEST(VideoAdapter, StretchFillMatchesBytewiseWritesUnderMasks) {
    VideoAdapter fast, slow;
    for (auto *a : {&fast, &slow}) {
        a->SetMode(ScreenMode::Vga640x480);
        // Mask 0x05 opens planes 0 and 2, and bit mask 0x3C takes the outer bits of each byte from
        // the latches, so the stretch fill cannot simply store the value.
        SetMapMask(*a, 0x05);
        SetGc(*a, gc::BitMask, 0x3C);
    }
    fast.Fill(segment::Graphics, 10, 0xA5, 300);
    for (uint16_t i = 0; i < 300; ++i)
        slow.Write(segment::Graphics, static_cast<uint16_t>(10 + i), 0xA5);
    // The whole planes are compared, so a byte written outside the 300 or into a masked plane
    // shows as well.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(std::equal(fast.Plane(k).begin(), fast.Plane(k).end(), slow.Plane(k).begin()));
}

// Memory comes zero from its allocation and a mode set clears a window again only when
// something may have written it: every way of writing must count. Each case writes in one
// mode, then sets a mode that clears the window written.
struct WrittenThenCleared {
    const char *name;
    ScreenMode drawnIn;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*write)(VideoAdapter &);
    // Must be a mode whose own window covers the bytes written, because WindowOfModeIsZero looks
    // only at the window of the mode now set.
    ScreenMode clearedBy;
};

bool AllZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

bool WindowOfModeIsZero(const VideoAdapter &a) {
    switch (a.Mode()) {
    case ScreenMode::Vga256:
        return AllZero(a.Linear());
    case ScreenMode::Hercules:
        return AllZero(a.MonoWindow());
    case ScreenMode::Cga320:
    case ScreenMode::Cga640:
        // The mono window spans both B000h and B800h; the CGA modes answer only for the part from
        // kColourTextOffset on.
        return AllZero(a.MonoWindow().subspan(VideoAdapter::kColourTextOffset));
    // Meant for the planar modes. Text would end up here too, although its cells are not in the
    // planes, so it does not serve as a clearing mode in the table.
    default:
        return AllZero(a.Plane(0)) && AllZero(a.Plane(1)) && AllZero(a.Plane(2)) &&
               AllZero(a.Plane(3));
    }
}

const WrittenThenCleared kWrittenThenCleared[] = {
    {"byte", ScreenMode::Vga640x480,
     [](VideoAdapter &a) { a.Write(segment::Graphics, 0xFFFF, 0x5A); }, ScreenMode::Vga640x480},
    {"byte_in_write_mode_2", ScreenMode::Ega640x350,
     [](VideoAdapter &a) {
         SetGc(a, gc::Mode, 2);
         a.Write(segment::Graphics, 7, 0x0F);
     },
     ScreenMode::Ega320},
    {"filled_stretch", ScreenMode::Vga640x480,
     [](VideoAdapter &a) { a.Fill(segment::Graphics, 0xFF00, 0xFF, 0x200); },
     ScreenMode::Ega640x200},
    {"copied_stretch_through_the_bit_mask", ScreenMode::Vga640x480,
     [](VideoAdapter &a) {
         // The mask makes the copy merge with the latches. The values 1, 2 and 3 lie within its
         // low four bits, so something other than zero is stored.
         SetGc(a, gc::BitMask, 0x0F);
         const std::array<uint8_t, 3> bytes{1, 2, 3};
         a.Copy(segment::Graphics, 40, bytes);
     },
     ScreenMode::Vga640x480},
    {"linear_bytes", ScreenMode::Vga256,
     [](VideoAdapter &a) {
         const std::array<uint8_t, 4> bytes{9, 9, 9, 9};
         a.Copy(segment::Graphics, 0xFFFE, bytes);
     },
     ScreenMode::Vga256},
    {"plain_stretch", ScreenMode::Vga640x480,
     [](VideoAdapter &a) {
         // Read map 2 and map mask 0x04 name the same single plane, so one span can serve for both
         // reading and writing.
         a.SetReadMapAndMapMask(2, 0x04);
         const auto stretch = a.PlainStretchAt(segment::Graphics, 80, 80);
         ASSERT_TRUE(stretch);
         // This store goes through no method of the adapter, so handing out the span must already
         // count as a write.
         stretch.bytes[79] = 0x81;
     },
     ScreenMode::Vga640x480},
    {"plain_stretch_in_a_plane", ScreenMode::Ega640x350,
     [](VideoAdapter &a) {
         const auto stretch = a.PlainStretchInPlane(1, segment::Graphics, 0x100, 16);
         // ASSERT leaves only this lambda; the test goes on, but it is already marked as failed.
         ASSERT_TRUE(stretch);
         stretch.bytes[0] = 0x18;
     },
     ScreenMode::Ega640x350},
    {"text_cell", ScreenMode::Text, [](VideoAdapter &a) { a.Write(0xB000, 0x10, 'A'); },
     ScreenMode::Hercules},
    {"plane_span", ScreenMode::Text, [](VideoAdapter &a) { a.Plane(3)[0xFFFF] = 1; },
     ScreenMode::Ega320},
    {"linear_span", ScreenMode::Vga640x480, [](VideoAdapter &a) { a.Linear()[0] = 1; },
     ScreenMode::Vga256},
    {"mono_span", ScreenMode::Cga320, [](VideoAdapter &a) { a.MonoWindow()[0xFFFF] = 1; },
     ScreenMode::Cga640},
    {"a_copy_of_a_written_adapter", ScreenMode::Vga640x480,
     [](VideoAdapter &a) {
         VideoAdapter written;
         written.SetMode(ScreenMode::Vga640x480);
         written.Fill(segment::Graphics, 0, 0x33, 10);
         // The knowledge that memory was written must come along with the bytes, as nothing else
         // here writes to this adapter.
         a = written;
         // as_const matters: a non-const Plane would itself count as a write and so hide an
         // assignment that failed to pass that knowledge on.
         ASSERT_EQ(std::as_const(a).Plane(1)[9], 0x33);
     },
     ScreenMode::Vga640x480},
};

class WrittenMemory : public ::testing::TestWithParam<WrittenThenCleared> {};

TEST_P(WrittenMemory, IsClearedByTheNextModeSet) {
    const WrittenThenCleared &c = GetParam();
    VideoAdapter a;
    a.SetMode(c.drawnIn);
    c.write(a);
    a.SetMode(c.clearedBy);
    EXPECT_TRUE(WindowOfModeIsZero(a));
}

INSTANTIATE_TEST_SUITE_P(Ways, WrittenMemory, ::testing::ValuesIn(kWrittenThenCleared),
                         [](const auto &named) { return std::string(named.param.name); });

TEST(VideoAdapter, FreshMemoryIsZeroAndACopyHasItsOwnBytes) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Vga640x480);
    // The same adapter seen as const, not a copy, so it shows the second fill at the end of the
    // test while `copy` keeps the first.
    const VideoAdapter &fresh = a;
    EXPECT_TRUE(AllZero(fresh.Plane(0)) && AllZero(fresh.Plane(3)) && AllZero(fresh.Linear()));
    a.Fill(segment::Graphics, 0, 0x44, 16);
    VideoAdapter copy(a);
    a.Fill(segment::Graphics, 0, 0x55, 16);
    EXPECT_EQ(std::as_const(copy).Plane(2)[15], 0x44);
    EXPECT_EQ(fresh.Plane(2)[15], 0x55);
}

// The memory a dropped adapter held may come back to the next one made, from the allocator
// or the system: the new adapter must start as zero all the same, in every window.
TEST(VideoAdapter, AnAdapterMadeAfterOthersWereDroppedStartsZero) {
    // The inner block drops the used adapter before the fresh one is made, so that its memory can
    // be handed out again; repeating this gives reuse more chances to happen.
    for (int round = 0; round < 3; ++round) {
        {
            VideoAdapter used;
            for (const ScreenMode mode : {ScreenMode::Vga640x480, ScreenMode::Vga256}) {
                used.SetMode(mode);
                // The counter is 32 bits wide because a 16-bit one would wrap to 0 before reaching
                // 0x10000 and never end the loop.
                for (uint32_t i = 0; i < 0x10000; ++i)
                    used.Write(segment::Graphics, static_cast<uint16_t>(i), 0xA5);
            }
            used.SetMode(ScreenMode::Vga640x480);
            // The mode set just above clears the planes, so they are filled again to leave them
            // written when the adapter is dropped.
            used.Fill(segment::Graphics, 0, 0x5A, 0x10000);
            used.Fill(segment::Mono, 0, 0x77, 0x10000);
        }
        const VideoAdapter fresh;
        EXPECT_TRUE(AllZero(fresh.Plane(0)) && AllZero(fresh.Plane(1)) && AllZero(fresh.Plane(2)) &&
                    AllZero(fresh.Plane(3)));
        EXPECT_TRUE(AllZero(fresh.Linear()));
        EXPECT_TRUE(AllZero(fresh.MonoWindow().first(VideoAdapter::kColourTextOffset)));
    }
}

// An adapter assigned another's state gives up its own memory: what was written there must
// not reach a later adapter, should that memory come back to it, whatever the other wrote.
TEST(VideoAdapter, MemoryGivenUpByAnAssignmentStartsZeroForTheNextAdapter) {
    {
        VideoAdapter target;
        target.SetMode(ScreenMode::Vga256);
        target.Fill(segment::Graphics, 0, 0x66, 0x10000);
        // The source was never written. If its state replaced the target's before the old memory
        // was dealt with, the 0x66 bytes would pass for untouched zeros.
        const VideoAdapter source;
        target = source;
    }
    // Three adapters went: the one made for the copy, the target and the source; the
    // next three are given their memory.
    const VideoAdapter next[3];
    for (const VideoAdapter &a : next)
        EXPECT_TRUE(AllZero(a.Linear()));
}

TEST(VideoAdapter, PagesAboveA000ReachTheirOwnPlaneBytes) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Ega640x350);
    // Segment A800h starts 0x8000 bytes above A000h, so offset 5 is plane byte 0x8005.
    a.Write(0xA800, 5, 0x77);
    EXPECT_EQ(a.Plane(0)[0x8005], 0x77);
}

TEST(VideoAdapter, TraceRecordsPortWritesInOrder) {
    VideoAdapter a;
    std::vector<PortWrite> trace;
    a.TracePortWrites(&trace);
    SetGc(a, gc::Mode, 2);
    // One register write is two port writes, index then data.
    EXPECT_EQ(trace, (std::vector<PortWrite>{{0x3CE, 0x05}, {0x3CF, 0x02}}));
}

struct DetectionCase {
    AdapterKind kind;
    bool answersDcc, setsCx, monoEquipment;
};
constexpr DetectionCase kDetection[] = {
    {AdapterKind::Vga, true, true, false},   {AdapterKind::Ega, false, true, false},
    {AdapterKind::Cga, false, false, false}, {AdapterKind::Hercules, false, false, true},
    {AdapterKind::Mda, false, false, true},
};

TEST(VideoAdapter, EachKindAnswersIdentificationAsItsCardWould) {
    for (const auto &c : kDetection) {
        VideoAdapter a(c.kind);
        uint16_t bx = 0, cx = 0;
        EXPECT_EQ((a.ReadDisplayCombination(0x1A00, bx) & 0xFF) == 0x1A, c.answersDcc);
        // Set anew because the call before takes bx by reference and may have changed it.
        bx = 0x10;
        a.GetEgaInformation(bx, cx);
        // cx started at 0, so any other value shows that the call filled it in.
        EXPECT_EQ(cx != 0, c.setsCx);
        // Both bits of 0x30 must be set to mean a monochrome display; one alone does not count.
        EXPECT_EQ((a.EquipmentList() & 0x30) == 0x30, c.monoEquipment);
    }
}

TEST(VideoAdapter, HerculesRetraceBitMovesAndMdaStaysStill) {
    auto changes = [](AdapterKind kind) {
        VideoAdapter a(kind);
        const uint8_t first = a.In(port::MonoStatus) & 0x80;
        // Answers true at the first read whose bit 7 differs from the first one; the MDA has to
        // hold that bit still through all 65536 reads.
        for (int i = 0; i < 65536; ++i)
            if ((a.In(port::MonoStatus) & 0x80) != first)
                return true;
        return false;
    };
    EXPECT_TRUE(changes(AdapterKind::Hercules));
    EXPECT_FALSE(changes(AdapterKind::Mda));
}

TEST(VideoAdapter, Mode12StandardColoursThroughPaletteAndDac) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Vga640x480);
    // The colours are in six bits per channel: 42, 21, 0 is the brown that a rendered frame shows
    // as 170, 85, 0.
    EXPECT_EQ(a.ColourOfPixelValue(6), (Rgb6{42, 21, 0}));
    EXPECT_EQ(a.ColourOfPixelValue(8), (Rgb6{21, 21, 21}));
    EXPECT_EQ(a.ColourOfPixelValue(12), (Rgb6{63, 21, 21}));
    EXPECT_EQ(a.ColourOfPixelValue(15), (Rgb6{63, 63, 63}));
}

} // namespace
} // namespace pc
