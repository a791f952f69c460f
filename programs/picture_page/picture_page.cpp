// The picture page's program (view.html): the picture library and qpx's way of showing a
// picture, for files the page was given. The page writes each file into the program's file
// system and asks, one call at a time:
//
//   OrlaveViewDescribe(path, shown)
//                             what the file is: JSON {"kind":"picture"|"library"|"neither",
//                             "failure":..., "pictures":[{"name","mode","width","height",
//                             "left","top","failure"}]}, a library's pictures in directory
//                             order; the rectangle is the picture's at its home position
//   OrlaveViewRender(path, shown, name, grey, loadPalette, indexed, left, top, right, bottom)
//                             shows the picture (name "" for a picture file) as
//                             `qpx render --rgb` does, in the mode it records, on the
//                             mode's own colours or with `grey` the catalogue's grey palette
//                             (--palette grey), with or without its palette block
//                             (--no-palette); 1 when drawn.
//                             The screen is then at OrlaveViewPixels() (3 bytes a pixel,
//                             OrlaveViewWidth() x OrlaveViewHeight()), the library's failure
//                             in OrlaveViewFailure() when not drawn. With `indexed`, the
//                             rectangle from (left, top) to (right, bottom), clipped to the
//                             screen, as an indexed PNG file instead, byte for byte the one
//                             qpx convert writes of it: OrlaveViewPngSize() bytes at
//                             OrlaveViewPng() (width and height 0 when nothing of it is on
//                             the screen).
//
// Failures are worded as qpx words them, the file named `shown`: the words come from the
// same code.
#include "pc/frame.h"
#include "qpx/convert_manifest.h"
#include "qpx/json_writer.h"
#include "qpx/qpx_format.h"
#include "qpx/qpx_render.h"
#include "qpx/screen_palette.h"

#include "checksums/libdeflate.h"
#include "png/row_deflate.h"
#include "png/samples.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string answer;             // the last JSON answer, alive until the next call
std::vector<uint8_t> screenRgb; // the last picture shown
int screenWidth = 0, screenHeight = 0;
std::string failure;
// With `indexed`, in place of `screenRgb`: the PNG of the rectangle asked for, made of the
// screen's values and the palette's colours (3 bytes a value, `paletteSize` values).
std::vector<uint8_t> screenPng;
std::array<uint8_t, 256 * 3> palette{};
int paletteSize = 0;
std::unique_ptr<qpx::ManifestWriter> manifest;

std::vector<uint8_t> HeadOf(const char *path) {
    std::vector<uint8_t> head(picture::kQplDirectoryBytes);
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return {};
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return head;
}

// ---- indexed PNG files, as qpx convert writes them -----------------------------------------
//
// The signature, then chunks (length, type, data, CRC-32 of type and data): the header, the
// palette with every colour of the screen's, one IDAT of the rows' zlib stream from the row
// deflater (rows unfiltered, the values packed to the fewest bits of 1, 2, 4 or 8 that hold
// the palette, the leftmost in the high bits), the end.

void PutBigEndian32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t> &out, const char (&type)[5], const uint8_t *data, size_t size) {
    PutBigEndian32(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    PutBigEndian32(out, libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt));
}

// The PNG of the screen's `width` x `height` values from (left, top), which lie on the screen,
// with the `colours` colours of `rgb`.
std::vector<uint8_t> IndexedPng(const pc::VideoAdapter &adapter, int left, int top, int width,
                                int height, const uint8_t *rgb, int colours) {
    const int bits = png::PaletteBitDepth(size_t(colours));
    const size_t rowBytes = (size_t(width) * bits + 7) / 8;
    png::RowDeflater deflater(rowBytes + 1); // with the filter byte
    if (pc::IsPlanarMode(adapter.Mode()) && bits == 4) {
        // Only the rectangle's rows, each from the planes to two values a byte in one step,
        // then the rectangle's part of it.
        int screenWidth = 0, screenHeight = 0;
        pc::ScreenSize(adapter, screenWidth, screenHeight);
        std::vector<uint8_t> packed(size_t(screenWidth) / 2 + 1, 0);
        for (int y = top; y < top + height; ++y) {
            pc::PackPlanarRow(adapter, y, packed.data());
            uint8_t *row = deflater.NextRow();
            row[0] = 0; // the filter byte: none
            png::CopyFourBitSamples(packed.data(), left, width, row + 1);
            deflater.AddRow();
        }
    } else {
        pc::ScanIndexedRows(adapter, [&](int y, const uint8_t *values) {
            if (y < top || y >= top + height)
                return;
            uint8_t *row = deflater.NextRow();
            row[0] = 0;
            png::PackSamples(values + left, width, bits, row + 1);
            deflater.AddRow();
        });
    }
    const std::vector<uint8_t> stream = std::move(deflater).Finish();
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
    out.reserve(stream.size() + size_t(colours) * 3 + 64);
    std::vector<uint8_t> header;
    PutBigEndian32(header, uint32_t(width));
    PutBigEndian32(header, uint32_t(height));
    // Bit depth, palette colour, deflate, filter method 0, no interlace.
    header.insert(header.end(), {static_cast<uint8_t>(bits), 3, 0, 0, 0});
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "PLTE", rgb, size_t(colours) * 3);
    PutChunk(out, "IDAT", stream.data(), stream.size());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

void WritePicture(qpx::JsonWriter &json, const qpx::PictureReport &report) {
    const picture::QpxHeader &header = report.header;
    json.Key("mode").Number(qpx::ModeToDraw(report));
    json.Key("width").Number(static_cast<int64_t>(header.right) - header.left + 1);
    json.Key("height").Number(static_cast<int64_t>(header.bottom) - header.top + 1);
    json.Key("left").Number(header.left);
    json.Key("top").Number(header.top);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char *OrlaveViewDescribe(const char *path, const char *shown) {
    qpx::JsonWriter json;
    json.BeginObject();
    const qpx::ContentVerdict verdict = qpx::ClassifyContent(HeadOf(path));
    if (verdict.kind == qpx::ContentKind::Library) {
        json.Key("kind").String("library");
        const auto library = qpx::ReportLibrary(path, shown);
        if (!library) {
            json.Key("failure").String(library.Error());
        } else {
            json.Key("pictures").BeginArray();
            for (const qpx::LibraryEntryReport &entry : library->entries) {
                json.BeginObject().Key("name").String(entry.name);
                if (entry.picture)
                    WritePicture(json, *entry.picture);
                else
                    json.Key("failure").String(entry.problem);
                json.EndObject();
            }
            json.EndArray();
        }
    } else if (verdict.kind == qpx::ContentKind::Picture) {
        json.Key("kind").String("picture");
        json.Key("pictures").BeginArray().BeginObject();
        if (const auto report = qpx::ReportPictureFile(path, shown))
            WritePicture(json, *report);
        else
            json.Key("failure").String(report.Error());
        json.EndObject().EndArray();
    } else {
        json.Key("kind").String("neither");
        json.Key("failure").String(std::string(shown) + " is " + verdict.reason); // as qpx says it
    }
    json.EndObject();
    answer = json.Text();
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE int OrlaveViewRender(const char *path, const char *shown, const char *name,
                                          int grey, int loadPalette, int indexed, int left, int top,
                                          int right, int bottom) {
    qpx::RenderRequest request;
    request.file = path;
    request.shownName = shown;
    if (*name)
        request.name = name;
    if (grey)
        request.screenPalette = qpx::GreyScreenPalette();
    request.loadPalette = loadPalette != 0;
    const qpx::RenderOutcome outcome = qpx::RenderPicture(request);
    failure = outcome.failure;
    screenRgb.clear();
    screenWidth = screenHeight = 0;
    screenPng.clear();
    paletteSize = 0;
    if (outcome.adapter && !indexed) {
        pc::RenderRgb(*outcome.adapter, screenRgb, screenWidth, screenHeight);
    } else if (outcome.adapter) {
        // As qpx convert writes the picture's rectangle of the screen: the frame's colours,
        // then the rectangle's rows as they are scanned (IndexedPng).
        const png::Image frame = pc::IndexedFrameShape(*outcome.adapter);
        paletteSize = static_cast<int>(frame.palette.size());
        for (int i = 0; i < paletteSize; ++i)
            std::copy_n(frame.palette[i].begin(), 3, &palette[i * 3]);
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, frame.width - 1);
        bottom = std::min(bottom, frame.height - 1);
        if (left <= right && top <= bottom) {
            screenWidth = right - left + 1;
            screenHeight = bottom - top + 1;
            screenPng = IndexedPng(*outcome.adapter, left, top, screenWidth, screenHeight,
                                   palette.data(), paletteSize);
        }
    }
    return outcome.drawn ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t *OrlaveViewPixels() {
    return screenRgb.data();
}
EMSCRIPTEN_KEEPALIVE int OrlaveViewWidth() {
    return screenWidth;
}
EMSCRIPTEN_KEEPALIVE int OrlaveViewHeight() {
    return screenHeight;
}
EMSCRIPTEN_KEEPALIVE const uint8_t *OrlaveViewPng() {
    return screenPng.empty() ? nullptr : screenPng.data();
}
EMSCRIPTEN_KEEPALIVE int OrlaveViewPngSize() {
    return static_cast<int>(screenPng.size());
}
// qpx convert's manifests of the rows the page adds, written by qpx's own manifest writer
// into the folder /manifest: OrlaveViewManifestOpen(options), `options` the qpx convert
// options that the page's choices stand for, then OrlaveViewManifestAdd() for each
// row in order (-1 for a number that is not there, NULL for a picture name that is not), then
// OrlaveViewManifestFinish(); each gives back 1, or 0 after a failure.
EMSCRIPTEN_KEEPALIVE int OrlaveViewManifestOpen(const char *options) {
    std::error_code ec;
    std::filesystem::create_directories("/manifest", ec);
    manifest = std::make_unique<qpx::ManifestWriter>();
    return manifest->Open("/manifest", true, options) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void OrlaveViewManifestAdd(const char *input, const char *picture, int mode,
                                                int width, int height, int pngWidth, int pngHeight,
                                                const char *output, const char *sha256, int ok,
                                                const char *error, const char *note) {
    qpx::ManifestRow row;
    row.input = input;
    if (picture)
        row.picture = picture;
    if (mode >= 0)
        row.mode = mode;
    if (width >= 0)
        row.size = qpx::PixelSize{width, height};
    if (pngWidth >= 0)
        row.pngSize = qpx::PixelSize{pngWidth, pngHeight};
    row.output = output;
    row.sha256 = sha256;
    row.status = ok ? qpx::RowStatus::Ok : qpx::RowStatus::Failed;
    row.error = error;
    row.note = note;
    manifest->Add(row);
}

EMSCRIPTEN_KEEPALIVE int OrlaveViewManifestFinish() {
    const bool finished = manifest && manifest->Finish(false);
    manifest.reset();
    return finished ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char *OrlaveViewFailure() {
    return failure.c_str();
}
}

int main() {
    return 0;
}
