// orlave-test-card: a test card for the emulated display. Mode 12 shows a border, a grid, a
// circle, the 16 colour bars and the character set; every key but Esc is shown with its
// PC key code, T switches to a text-mode card and back, Esc ends.
#include "launch/open_backend.h"
#include "launch/options.h"
#include "pc/backend.h"
#include "pc/font.h"
#include "pc/machine.h"

#include "version.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using pc::Key;
using pc::Machine;
using pc::ScreenMode;
using pc::VideoAdapter;
namespace port = pc::port;
namespace gc = pc::gc;
namespace seq = pc::seq;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Mode 12 keeps eight pixels at one byte address, one bit each in every plane, so a row is 640 / 8
// = 80 bytes.
constexpr int kBytesPerRow = kWidth / 8;
constexpr uint8_t kWriteMode2 = 0x02;
constexpr uint8_t kEsc = 27;

// The index port selects the register that the next data write reaches, so these two writes must
// stay together and in this order.
void SetGraphics(VideoAdapter &a, uint8_t index, uint8_t value) {
    a.Out(port::GraphicsIndex, index);
    a.Out(port::GraphicsData, value);
}

// Each low bit of `planes` lets writes through to one of the four planes. PutPixel doesn't set
// this mask and counts on all four being open, so whoever narrows it must put back 0x0F.
void SetMapMask(VideoAdapter &a, uint8_t planes) {
    a.Out(port::SequencerIndex, seq::MapMask);
    a.Out(port::SequencerData, planes);
}

// One pixel the way a program of the time did it: write mode 2, the pixel's bit in the bit
// mask, a read to load the latches, then the colour written.
void PutPixel(VideoAdapter &a, int x, int y, uint8_t colour) {
    // Without this test a point off the side would land on another row: x = 640, y = 0 gives
    // offset 80, the first byte of row 1.
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
        return;
    // For x = 10, y = 2 the offset is 2 * 80 + 1 = 161 and the bit 0x80 >> 2 = 0x20. The largest
    // offset, 479 * 80 + 79 = 38399, fits 16 bits.
    const auto offset = static_cast<uint16_t>(y * kBytesPerRow + x / 8);
    SetGraphics(a, gc::Mode, kWriteMode2);
    SetGraphics(a, gc::BitMask, static_cast<uint8_t>(0x80 >> (x & 7)));
    (void)a.Read(pc::segment::Graphics, offset);
    // Write mode 2 spreads the colour's low four bits over the planes. The seven pixels outside
    // the bit mask are written back from the latches, so without the read just before they would
    // take whatever an earlier read had left there.
    a.Write(pc::segment::Graphics, offset, colour);
    // PutCharacter writes whole glyph bytes and needs write mode 0 with every bit open, so both
    // registers go back after each pixel.
    SetGraphics(a, gc::Mode, 0);
    SetGraphics(a, gc::BitMask, 0xFF);
}

// Both corners belong to the rectangle: x1 == x2 draws a line one pixel wide, as the grid does.
void FillRect(VideoAdapter &a, int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            PutPixel(a, x, y, colour);
}

// A character cell of mode 12's 80 x 30 grid: the glyph in `colour` on attribute 0.
void PutCharacter(Machine &m, int row, int column, uint8_t code, uint8_t colour) {
    VideoAdapter &a = m.Adapter();
    const auto glyph = pc::Glyph(code);
    for (int gy = 0; gy < 16; ++gy) {
        // Rows and columns count from 1. Row 3, column 5 starts at (2 * 16) * 80 + 4 = 2564, and
        // each further glyph line lies 80 bytes on.
        const auto offset =
            static_cast<uint16_t>(((row - 1) * 16 + gy) * kBytesPerRow + column - 1);
        // Zero goes to all four planes first, which wipes the cell; the glyph then goes only to
        // the planes set in `colour`. For colour 14 (binary 1110) that is planes 1 to 3, and plane
        // 0 would keep old bits without the wipe.
        SetMapMask(a, 0x0F);
        a.Write(pc::segment::Graphics, offset, 0);
        SetMapMask(a, colour);
        a.Write(pc::segment::Graphics, offset, glyph[gy]);
    }
    SetMapMask(a, 0x0F);
    // The planes hold only pixels, so the character itself is entered in the machine's text as
    // well.
    m.Text().Put(row, column, code, colour);
}

void PutText(Machine &m, int row, int column, std::string_view text, uint8_t colour) {
    for (const char c : text) {
        // Past column 80 the offset would run on into the left edge of the next pixel rows.
        if (column > 80)
            break;
        PutCharacter(m, row, column++, static_cast<uint8_t>(c), colour);
    }
}

// An odd space left over goes to the right: 25 characters start at column 1 + 55 / 2 = 28. The
// text should be no longer than the 80 columns, since 82 characters would start at column 0.
void PutCentred(Machine &m, int row, std::string_view text, uint8_t colour) {
    PutText(m, row, 1 + (80 - static_cast<int>(text.size())) / 2, text, colour);
}

std::string DescribeKey(Key key) {
    char text[64];
    if (key.character != 0)
        std::snprintf(text, sizeof text, "last key: character %u", key.character);
    else
        std::snprintf(text, sizeof text, "last key: 0, extended code %u", key.extended);
    return text;
}

void DrawStatus(Machine &m, const std::string &status) {
    std::string line = status;
    // A fixed 40 characters, columns 21 to 60, lets a short status cover all of a longer one
    // before it.
    line.resize(40, ' ');
    PutCentred(m, 26, line, 14);
}

// Painted from back to front, each part over the last: grid, border, circle, bars, then text,
// whose cells blank what lies under them. The mode is set first, and the 30 text rows are 480 /
// 16.
void DrawGraphicsCard(Machine &m, const std::string &status) {
    VideoAdapter &a = m.Adapter();
    a.SetMode(ScreenMode::Vga640x480);
    m.Text().Clear(30);
    m.LogEvent("mode 12");
    for (int x = 0; x < kWidth; x += 40)
        FillRect(a, x, 0, x, kHeight - 1, 8);
    for (int y = 0; y < kHeight; y += 40)
        FillRect(a, 0, y, kWidth - 1, y, 8);
    FillRect(a, 0, 0, kWidth - 1, 0, 15);
    FillRect(a, 0, kHeight - 1, kWidth - 1, kHeight - 1, 15);
    FillRect(a, 0, 0, 0, kHeight - 1, 15);
    FillRect(a, kWidth - 1, 0, kWidth - 1, kHeight - 1, 15);
    // The circle is about 1257 pixels round, so 2000 steps lie less than a pixel apart and leave
    // no gaps.
    for (int step = 0; step < 2000; ++step) { // a round circle shows square pixels
        const double t = step * 2 * 3.14159265358979 / 2000;
        PutPixel(a, 320 + static_cast<int>(std::lround(200 * std::cos(t))),
                 240 + static_cast<int>(std::lround(200 * std::sin(t))), 14);
    }
    // Sixteen bars of 32 pixels take 512, from x = 64 to 575, with 64 left free on either side.
    for (int c = 0; c < 16; ++c)
        FillRect(a, 64 + c * 32, 176, 64 + c * 32 + 31, 287, static_cast<uint8_t>(c));
    PutCentred(m, 3, " Orlave display test card ", 15);
    PutCentred(m, 5, " 640 x 480, 16 colours ", 7);
    std::string charset;
    // PutText draws a glyph for every code, so control codes such as 10 and 13 show as characters
    // and don't move the position.
    for (int c = 1; c < 32; ++c)
        charset += static_cast<char>(c);
    charset += " \x7F\x80\x81\x82\x84\x8E\x94\x99\x9A\xE1\xE6\xF8\xFB\xFD";
    PutCentred(m, 20, charset, 11);
    std::string boxes;
    for (int c = 0xB0; c <= 0xDF; ++c)
        boxes += static_cast<char>(c);
    PutCentred(m, 22, boxes, 10);
    DrawStatus(m, status);
    PutCentred(m, 29, " Esc ends, T text mode, other keys show their code ", 7);
}

// A cell is two bytes, the code and then its attribute: row 2, column 27 is at (80 + 26) * 2 =
// 212.
void PutCell(VideoAdapter &a, int row, int column, uint8_t code, uint8_t attribute) {
    const auto at = static_cast<uint16_t>(((row - 1) * 80 + column - 1) * 2);
    a.Write(pc::segment::Colour, at, code);
    a.Write(pc::segment::Colour, static_cast<uint16_t>(at + 1), attribute);
}

void DrawTextCard(Machine &m) {
    VideoAdapter &a = m.Adapter();
    a.SetMode(ScreenMode::Text);
    m.Text().Clear(25);
    m.LogEvent("mode 0");
    auto text = [&](int row, int column, std::string_view s, uint8_t attribute) {
        for (const char c : s) {
            PutCell(a, row, column, static_cast<uint8_t>(c), attribute);
            m.Text().Put(row, column++, static_cast<uint8_t>(c), attribute);
        }
    };
    text(2, 27, "Orlave text mode test card", 0x0F);
    // The background sits above the foreground's four bits: 1 and 14 give 0x1E. Backgrounds stop
    // at 7 because bit 7 is the blink bit, which 0x8E below sets.
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
            text(5 + bg, 9 + fg * 4, " Aa ", static_cast<uint8_t>(bg << 4 | fg));
    text(15, 30, "blinking text", 0x8E);
    // Four rows of 64 codes: code 65 goes to row 19, column 10.
    for (int c = 0; c < 256; ++c)
        PutCell(a, 18 + c / 64, 9 + c % 64, static_cast<uint8_t>(c), 0x07);
    text(25, 20, "Esc ends, T back to mode 12", 0x07);
}

// Only Esc returns from here. `status` outlives a change of card, so a key pressed on the text
// card is shown once T brings the graphics card back; T itself leaves it alone.
int RunTestCard(Machine &m) {
    std::string status = "last key: none";
    bool textCard = false;
    DrawGraphicsCard(m, status);
    for (;;) {
        const Key key = m.WaitForKey();
        if (key.character == kEsc)
            return 0;
        if (key.character == 't' || key.character == 'T') {
            textCard = !textCard;
            if (textCard)
                DrawTextCard(m);
            else
                DrawGraphicsCard(m, status);
            continue;
        }
        status = DescribeKey(key);
        if (!textCard)
            DrawStatus(m, status);
    }
}

} // namespace

int main(int argc, char **argv) {
    const launch::CommandLine line = launch::ParseCommandLine(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "orlave-test-card: %s\n", line.error.c_str());
        return 2;
    }
    if (line.help) {
        launch::CommandLine ignored;
        std::printf("usage: orlave-test-card [options]\n%s",
                    launch::OptionsHelp(launch::DisplayOptions(ignored)).c_str());
        return 0;
    }
    if (line.version) {
        std::printf("orlave-test-card %s\n", ORLAVE_VERSION);
        return 0;
    }
    pc::MachineOptions options = line.machine;
    options.title = "Orlave display test card";
    try {
        Machine machine(options, launch::OpenBackend);
        int status = 0;
        // Caught inside the machine's scope, so that a program exit still goes through Shutdown
        // below.
        try {
            status = RunTestCard(machine);
        } catch (const pc::ProgramExit &exit) {
            status = exit.status;
        }
        // A failed shutdown takes precedence over the card's own status.
        return machine.Shutdown() ? status : pc::kExitCannotWrite;
    } catch (const pc::DisplayUnavailable &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
