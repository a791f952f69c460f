// Writes the starting corpora of the fuzz targets into the folder given: small pictures of
// every screen mode and kind (byte- and pixel-addressed, with and without a palette block,
// run and literal rows, several parcels), a library of them, the demo catalogue's pictures
// and library, and setup and text files around the boundary lengths. libqpx's target starts
// from the same pictures and libraries; the row deflater's from screen-like and noisy bytes.
// Every input ends in the choice bytes the targets read (fuzz_support.h).
//
//   make_fuzz_seeds OUT [DEMO_CATALOGUE_FOLDER [DEMO_PICTURES_FOLDER]]
#include "fuzz/fuzz_support.h"
#include "tests/picture/picture_fixtures.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using picture::testing::Bytes;
using picture::testing::LiteralRow;
using picture::testing::MakeParcel;
using picture::testing::MakePicture;
using picture::testing::PackedLiteralRow;
using picture::testing::Parcel;
using picture::testing::RunRow;

namespace {

struct ModeShape {
    int16_t mode;
    uint8_t pixelsPerByte;
    int rowsPerScreenRow; // coded rows per screen row: four plane passes in planar modes
};
constexpr ModeShape kShapes[] = {{1, 4, 1}, {2, 8, 1}, {3, 8, 1},  {7, 8, 4},
                                 {8, 8, 4}, {9, 8, 4}, {12, 8, 4}, {13, 1, 1}};

Bytes WithChoices(Bytes bytes, uint64_t seed, std::array<uint8_t, 8> more = {}) {
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(seed >> (8 * i)));
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

Bytes ReadBytes(const fs::path &path) {
    const std::string text = fuzz::ReadFile(path);
    return Bytes(text.begin(), text.end());
}

void Save(const fs::path &folder, const std::string &name, const Bytes &bytes) {
    fs::create_directories(folder);
    fuzz::WriteFile(folder / name, bytes);
}

// A byte-addressed picture 24 pixels wide and 4 rows high in two parcels, its rows
// alternating literal and run rows.
Bytes BytePicture(const ModeShape &shape, bool palette) {
    const auto rowLength = static_cast<uint16_t>(24 / shape.pixelsPerByte);
    auto header = picture::testing::ByteHeader(8, 2, 31, 5, rowLength, 0x7F, 0xFE, 0);
    std::vector<Parcel> parcels(2);
    for (int row = 0; row < 4 * shape.rowsPerScreenRow; ++row) {
        Parcel &parcel = parcels[row < 2 * shape.rowsPerScreenRow ? 0 : 1];
        Bytes coded;
        if (row % 2 == 0) {
            Bytes literal(rowLength);
            for (std::size_t i = 0; i < literal.size(); ++i)
                literal[i] = static_cast<uint8_t>(0x11 * (row + i));
            coded = LiteralRow(literal);
        } else {
            coded = RunRow({{static_cast<uint8_t>(rowLength - 1), 0x5A}, {3, 0xC3}});
        }
        parcel.bytes.insert(parcel.bytes.end(), coded.begin(), coded.end());
        ++parcel.rowCount;
    }
    picture::PaletteBlock block;
    for (std::size_t i = 0; i < block.colourTable.size(); ++i)
        block.colourTable[i] = static_cast<uint8_t>(i % 64);
    for (std::size_t i = 0; i < block.paletteRegisters.size(); ++i)
        block.paletteRegisters[i] = static_cast<uint8_t>(i);
    return MakePicture(header, parcels, palette ? &block : nullptr);
}

// A pixel-addressed picture 13 pixels wide from column 3, three rows.
Bytes PackedPicture() {
    auto header = picture::testing::PackedHeader(3, 1, 15, 3);
    return MakePicture(header,
                       {MakeParcel({PackedLiteralRow({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xD0}),
                                    RunRow({{3, 0xF0}, {4, 0x0F}})}),
                        MakeParcel({RunRow({{7, 0x77}})})});
}

void PictureSeeds(const fs::path &out, std::vector<std::pair<std::string, Bytes>> &pictures) {
    for (const ModeShape &shape : kShapes) {
        for (const bool palette : {false, true}) {
            const std::string name = "M" + std::to_string(shape.mode) + (palette ? "P" : "");
            const Bytes picture = BytePicture(shape, palette);
            Save(out / "picture_file", name, WithChoices(picture, 0x1000u + shape.mode));
            pictures.emplace_back(name, picture);
        }
    }
    const Bytes packed = PackedPicture();
    Save(out / "picture_file", "PACKED", WithChoices(packed, 7));
    pictures.emplace_back("PACKED", packed);
}

// File bytes of the viewer target: the setup file, then the text file; choices say which
// files exist and how long the setup file is (fuzz/viewer_fuzzer.cpp).
Bytes ViewerInput(const Bytes &setup, const Bytes &text, uint8_t which, uint16_t extraLines = 0) {
    Bytes file = setup;
    file.insert(file.end(), text.begin(), text.end());
    return WithChoices(file, 0,
                       {which, static_cast<uint8_t>(setup.size()),
                        static_cast<uint8_t>(setup.size() >> 8), static_cast<uint8_t>(extraLines),
                        static_cast<uint8_t>(extraLines >> 8), 0, 0, 0});
}

void ViewerSeeds(const fs::path &out, const Bytes &catalogueText) {
    Bytes setup;
    for (const char *record : {"CALLEDFROM=ZELMENU", "MENUMODE=NORMAL", "COMMANDLINE=NONE"}) {
        std::string text = record;
        text.resize(34, ' ');
        text += "\r\n";
        setup.insert(setup.end(), text.begin(), text.end());
    }
    Bytes text = catalogueText;
    if (text.empty())
        for (int line = 0; line < 304; ++line)
            for (int i = 0; i < 73; ++i)
                text.push_back(i < 70 ? static_cast<uint8_t>('A' + (line + i) % 26) : ' ');
    constexpr uint8_t kAllFiles = 0x01 | 0x08;
    Save(out / "viewer", "sound", ViewerInput(setup, text, kAllFiles));
    Save(out / "viewer", "short-text",
         ViewerInput(setup, Bytes(text.begin(), text.end() - 1), kAllFiles));
    Save(out / "viewer", "setup-143", ViewerInput(Bytes(143, 'x'), text, kAllFiles));
    Save(out / "viewer", "setup-144", ViewerInput(Bytes(144, 'x'), text, kAllFiles));
    Save(out / "viewer", "no-setup", ViewerInput({}, text, 0x08));
    Save(out / "viewer", "empty-library", ViewerInput(setup, text, 0x01 | 0x04));
    Save(out / "viewer", "long-text",
         ViewerInput(setup, Bytes(text.begin(), text.begin() + 146), kAllFiles | 0x20, 40000));
    Bytes controls(73 * 20);
    for (std::size_t i = 0; i < controls.size(); ++i)
        controls[i] = static_cast<uint8_t>(i);
    Save(out / "viewer", "control-characters", ViewerInput(setup, controls, kAllFiles | 0x20, 300));
}

// The row deflater's inputs: bytes that its rows are drawn from, as a screen's (long runs,
// a few colours) and as noise, and none at all (the rows then come from the choices), each
// under a few choice seeds so that the row lengths and pixel sizes differ.
void RowDeflateSeeds(const fs::path &out) {
    Bytes screen;
    for (int run = 0; run < 40; ++run)
        screen.insert(screen.end(), static_cast<std::size_t>(1 + run * 7 % 61),
                      static_cast<uint8_t>(run % 5 * 0x11));
    Bytes noise(4096);
    uint32_t state = 12345;
    for (uint8_t &b : noise) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        Save(out / "row_deflate", "screen-" + std::to_string(seed), WithChoices(screen, seed));
        Save(out / "row_deflate", "noise-" + std::to_string(seed), WithChoices(noise, 100 + seed));
        Save(out / "row_deflate", "choices-" + std::to_string(seed), WithChoices({}, 200 + seed));
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUT [DEMO_CATALOGUE [DEMO_PICTURES]]\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::vector<std::pair<std::string, Bytes>> pictures;
    PictureSeeds(out, pictures);
    Save(out / "library", "small", WithChoices(picture::testing::MakeLibrary(pictures), 1));
    Save(out / "library", "small-other-positions",
         WithChoices(picture::testing::MakeLibrary(pictures), 99));

    Bytes catalogueText;
    if (argc >= 3) {
        const fs::path demo = argv[2];
        if (fs::exists(demo / "ORLAVE.QPL"))
            Save(out / "library", "demo", WithChoices(ReadBytes(demo / "ORLAVE.QPL"), 2));
        if (fs::exists(demo / "ORLAVE.CAT"))
            catalogueText = ReadBytes(demo / "ORLAVE.CAT");
    }
    if (argc >= 4)
        for (const char *page : {"page0.qpx", "page1.qpx", "page2.qpx"})
            if (fs::exists(fs::path(argv[3]) / page))
                Save(out / "picture_file", page,
                     WithChoices(ReadBytes(fs::path(argv[3]) / page), 3));
    ViewerSeeds(out, catalogueText);
    RowDeflateSeeds(out);
    for (const char *target : {"picture_file", "library"})
        if (fs::exists(out / target))
            for (const auto &entry : fs::directory_iterator(out / target))
                Save(out / "libqpx", std::string(target) + "-" + entry.path().filename().string(),
                     ReadBytes(entry.path()));
    std::printf("seeds written to %s\n", out.c_str());
    return 0;
}
