// libqpx's C interface (qpx.h) over qpx's own reading and rendering (qpx/qpx_render.h):
// a file is read once into memory, told by its content as `qpx info` tells it, and each
// decode is a `qpx render` of those bytes on an adapter of its own. No exception leaves an
// interface function, and nothing is printed.
#include "libqpx/qpx.h"

#include "pc/frame.h"
#include "qpx/palette_file.h"
#include "qpx/qpx_format.h"
#include "qpx/qpx_io.h"
#include "qpx/qpx_render.h"
#include "qpx/screen_image.h"
#include "qpx/screen_palette.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

// The handle behind qpx_file: the file's bytes and what they were found to be. Nothing in
// it changes after qpx_open_*, so threads may share it.
struct qpx_file {
    // BytesOf hands out views of this buffer, so it must not be resized or replaced once Examine
    // has begun.
    std::vector<uint8_t> bytes;
    std::string shownName; // how messages name the file
    qpx::ContentVerdict verdict;
    // A picture file: its header, or why it cannot be read.
    std::optional<qpx::PictureReport> picture;
    // Filled only when `picture` is empty; ReportOf gives it back as the message of a damaged
    // picture.
    std::string pictureProblem;
    // A library: its directory as stored, and each entry as the picture library reads it.
    picture::QplDirectory directory;
    // A picture index of the interface is a position in this list. qpx_find_picture compares names
    // in directory.entries and gives back the same position, so the two lists must stay in step.
    std::vector<qpx::LibraryEntryReport> entries;
};

namespace {

// The name the picture library is given for the bytes: it opens only names that end in QPX
// or QPL, and opens either kind under either.
constexpr const char *kPictureName = "MEMORY.QPX";
constexpr const char *kLibraryName = "MEMORY.QPL";

// The modes a caller may ask for by number. The refusal in RequestOf takes its wording from
// qpx::KnownModesText, so a change here must agree with that text.
constexpr int kKnownModes[] = {1, 2, 3, 7, 8, 9, 12, 13};

// Gives the code back, so that a caller can fill the error and return in one statement. A null
// `error` drops the message but keeps the code.
qpx_status Fail(qpx_error *error, qpx_status code, const std::string &message) {
    if (error != nullptr) {
        error->code = code;
        // Leaves room for the final NUL: with the 512-byte message field at most 511 bytes are
        // copied, and a 600-byte message is cut there.
        const size_t length = std::min(message.size(), sizeof error->message - 1);
        std::memcpy(error->message, message.data(), length);
        error->message[length] = '\0';
    }
    return code;
}

// Clears the message too, so that a qpx_error used for several calls does not keep the text of an
// earlier failure.
qpx_status Succeed(qpx_error *error) {
    if (error != nullptr) {
        error->code = QPX_OK;
        error->message[0] = '\0';
    }
    return QPX_OK;
}

// Runs `body` so that no exception leaves the interface: memory running out is said as such,
// anything else as what it says.
template <typename Body> qpx_status Guarded(qpx_error *error, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return Fail(error, QPX_ERROR_MEMORY, "out of memory");
    } catch (const std::exception &e) {
        // The status codes have none for an internal failure, so it shares the memory code and
        // only the message tells the two apart.
        return Fail(error, QPX_ERROR_MEMORY, std::string("internal failure: ") + e.what());
    } catch (...) {
        return Fail(error, QPX_ERROR_MEMORY, "internal failure");
    }
}

const char *NameForLibrary(const qpx_file &file) {
    return file.verdict.kind == qpx::ContentKind::Library ? kLibraryName : kPictureName;
}

// A view, not a copy: whatever holds the result must not outlive `file`.
qpx::StandIn BytesOf(const qpx_file &file) {
    return std::span<const uint8_t>(file.bytes);
}

// Tells the kind and reads what the picture library reports of the file.
qpx_status Examine(qpx_file &file, qpx_error *error) {
    file.verdict = qpx::ClassifyContent(file.bytes);
    switch (file.verdict.kind) {
    case qpx::ContentKind::Neither:
        return Fail(error, QPX_ERROR_NOT_QPX, file.shownName + " is " + file.verdict.reason);
    case qpx::ContentKind::Picture: {
        const auto report =
            qpx::ReportPictureFile(kPictureName, file.shownName, nullptr, BytesOf(file));
        // A picture file whose header cannot be read still opens. The reason is kept, and ReportOf
        // fails with it when the picture is used, so the caller can still ask for the kind and the
        // count.
        if (report)
            file.picture = *report;
        else
            file.pictureProblem = report.Error();
        return Succeed(error);
    }
    case qpx::ContentKind::Library: {
        file.directory = *picture::ParseQplDirectory(file.bytes);
        const auto report =
            qpx::ReportLibrary(kLibraryName, file.shownName, nullptr, BytesOf(file));
        // Here a failed report stops the opening, unlike for a picture file. A single bad entry
        // does not: it stays in the list with its problem and fails only when that entry is used.
        if (!report)
            return Fail(error, QPX_ERROR_DAMAGED, report.Error());
        file.entries = report->entries;
        return Succeed(error);
    }
    }
    // Reached only if the verdict holds a value outside the three cases, each of which returns.
    return Fail(error, QPX_ERROR_NOT_QPX, file.shownName + " is " + file.verdict.reason);
}

qpx_status Open(std::vector<uint8_t> bytes, std::string shownName, qpx_file **out,
                qpx_error *error) {
    // The bytes are moved into the handle before Examine runs, because what it reads must be the
    // buffer the handle keeps.
    auto file = std::make_unique<qpx_file>();
    file->bytes = std::move(bytes);
    file->shownName = std::move(shownName);
    // On failure the unique_ptr frees the half-made handle and *out is left alone; both opening
    // functions have set it to NULL beforehand.
    if (const qpx_status examined = Examine(*file, error); examined != QPX_OK)
        return examined;
    *out = file.release();
    return QPX_OK;
}

// A picture file counts one picture, so only index 0 passes for it. Negative values are refused
// here, before any cast to size_t could turn them into huge positions.
bool ValidIndex(const qpx_file &file, int index) {
    return index >= 0 && index < qpx_picture_count(&file);
}

// The picture `index` stands for, as a report, or the failure that stops its use.
qpx_status ReportOf(const qpx_file &file, int index, const qpx::PictureReport *&report,
                    qpx_error *error) {
    // Must come first: the entry list below is indexed without another check.
    if (!ValidIndex(file, index))
        return Fail(error, QPX_ERROR_NO_PICTURE,
                    file.shownName + " has no picture " + std::to_string(index) + " (it holds " +
                        std::to_string(qpx_picture_count(&file)) + ")");
    if (file.verdict.kind == qpx::ContentKind::Picture) {
        if (!file.picture)
            return Fail(error, QPX_ERROR_DAMAGED, file.pictureProblem);
        // Points into the handle, so the report is valid only as long as `file` is.
        report = &*file.picture;
        return QPX_OK;
    }
    const auto &entry = file.entries[static_cast<size_t>(index)];
    // Asked before the entry's picture is looked at, so an entry that is both unreachable and
    // unreadable is reported as no picture, not as damaged.
    if (!entry.reachable)
        return Fail(error, QPX_ERROR_NO_PICTURE,
                    file.shownName + ": picture " + std::to_string(index) + " (" +
                        qpx::Printable(entry.name) + "): " + entry.problem);
    if (!entry.picture)
        return Fail(error, QPX_ERROR_DAMAGED,
                    file.shownName + ": picture " + qpx::Printable(entry.name) + ": " +
                        entry.problem);
    report = &*entry.picture;
    return QPX_OK;
}

// The colours given, as a palette file of lines "R G B" says them, read by the same reader.
host::Result<qpx::ScreenPalette> GivenPalette(const uint8_t *colours, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        // Colours lie packed, three bytes each: colour 2 starts at byte 6. Bytes 255, 0, 128
        // become the line "255 0 128".
        const uint8_t *c = colours + 3 * static_cast<size_t>(k);
        text +=
            std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    }
    return qpx::ParsePalette(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(text.data()), text.size()),
        "the colours given");
}

// Turns the caller's options into a render request and refuses values out of range. `index` is not
// checked here, so ReportOf must have accepted it; the request also borrows the file's bytes, so
// the file must outlive the render.
qpx_status RequestOf(const qpx_file &file, int index, const qpx_decode_options &options,
                     qpx::RenderRequest &request, qpx_error *error) {
    request.file = NameForLibrary(file);
    request.shownName = file.shownName;
    request.standIn = BytesOf(file);
    // The render picks a library's picture by name, not by index. A name that leads to an earlier
    // entry would draw the wrong picture, which is why ReportOf turns unreachable entries away
    // first.
    if (file.verdict.kind == qpx::ContentKind::Library)
        request.name = file.entries[static_cast<size_t>(index)].name;
    // Mode 0 leaves request.mode unset, and the choice of mode falls to the render.
    if (options.mode != 0) {
        if (std::find(std::begin(kKnownModes), std::end(kKnownModes), options.mode) ==
            std::end(kKnownModes))
            return Fail(error, QPX_ERROR_ARGUMENT,
                        "mode " + std::to_string(options.mode) + " is not one of " +
                            qpx::KnownModesText());
        request.mode = options.mode;
    }
    switch (options.palette) {
    case QPX_PALETTE_DEFAULT:
        break;
    case QPX_PALETTE_GREY:
        request.screenPalette = qpx::GreyScreenPalette();
        break;
    case QPX_PALETTE_GIVEN: {
        // Checked before the colours are read, since GivenPalette reads 3 * colour_count bytes
        // through the pointer: 768 for a full palette of 256.
        if (options.colours == nullptr || options.colour_count < 1 || options.colour_count > 256)
            return Fail(error, QPX_ERROR_ARGUMENT,
                        "a palette given is 1 to 256 colours, not " +
                            std::to_string(options.colour_count));
        auto given = GivenPalette(options.colours, options.colour_count);
        if (!given)
            return Fail(error, QPX_ERROR_ARGUMENT, given.Error());
        request.screenPalette = *given;
        break;
    }
    default:
        return Fail(error, QPX_ERROR_ARGUMENT,
                    "palette choice " + std::to_string(static_cast<int>(options.palette)) +
                        " is not one of default (0), grey (1) or given (2)");
    }
    // The option is worded as a refusal so that 0 means the usual case, as it does for the other
    // options.
    request.loadPalette = options.no_picture_palette == 0;
    // The request carries neither format nor area. They are checked here so that a bad value is
    // refused before anything is drawn; ImageOf checks neither and would treat an unknown format
    // as indexed.
    if (options.format != QPX_FORMAT_INDEXED && options.format != QPX_FORMAT_RGBA &&
        options.format != QPX_FORMAT_RGB)
        return Fail(error, QPX_ERROR_ARGUMENT,
                    "format " + std::to_string(options.format) +
                        " is not indexed (0), RGBA (1) or RGB (2)");
    if (options.area != QPX_AREA_PICTURE && options.area != QPX_AREA_SCREEN)
        return Fail(error, QPX_ERROR_ARGUMENT,
                    "area " + std::to_string(static_cast<int>(options.area)) +
                        " is not the picture (0) or the screen (1)");
    return QPX_OK;
}

// An image and the buffer that holds its pixels, freed together by qpx_image_free, which
// finds the box through the image's reserved field.
struct ImageBox {
    qpx_image image{};
    std::vector<uint8_t> pixels;           // as the screen was taken
    // Allocated without being zeroed, so the RGBA loop in ImageOf has to write every byte of it.
    std::unique_ptr<uint8_t[]> rgbaPixels; // or made from it, not cleared before
};

// The image of the drawn screen, cut to the picture's rectangle when asked: the screen taken
// as `qpx render` takes it, as raw values or as RGB, and RGBA as each raw value's colour,
// as the palette gives it (what the screen shows), written straight into the image.
qpx_status ImageOf(const pc::VideoAdapter &adapter, const qpx::PictureReport &report,
                   const qpx_decode_options &options, int mode, ImageBox &box, qpx_error *error) {
    qpx_image &image = box.image;
    const bool rgb = options.format == QPX_FORMAT_RGB;
    const bool rgba = options.format == QPX_FORMAT_RGBA;
    // Only RGB is captured as colours. Indexed and RGBA both start from the raw values, which RGBA
    // looks up further down.
    png::Image screen = qpx::CaptureScreen(adapter, rgb);
    image.screen_width = screen.width;
    image.screen_height = screen.height;
    image.mode = mode;
    image.format = options.format;
    // The part given back: the whole screen, or the picture's rectangle clipped to it.
    int left = 0, top = 0, right = screen.width - 1, bottom = screen.height - 1;
    // Edges are inclusive. On a screen 640 wide, a picture from 600 to 700 is cut to 600..639,
    // giving a width of 639 - 600 + 1 = 40; one starting at 700 ends with left 700 above right 639
    // and is refused.
    if (options.area == QPX_AREA_PICTURE) {
        const auto &h = report.header;
        left = std::max<int>(h.left, 0);
        top = std::max<int>(h.top, 0);
        right = std::min<int>(h.right, right);
        bottom = std::min<int>(h.bottom, bottom);
        if (left > right || top > bottom)
            return Fail(error, QPX_ERROR_NOT_DRAWN, "the picture lies outside the screen");
        // RGBA is made from the screen's values below, straight from the part.
        if (!rgba)
            qpx::CropToRectangle(screen, left, top, right, bottom);
        image.left = left;
        image.top = top;
    }
    image.width = right - left + 1;
    image.height = bottom - top + 1;
    // For RGB the palette is read from the adapter instead of the captured screen, so
    // image.palette is filled in whichever format was asked for.
    const std::vector<png::Colour> palette =
        rgb ? pc::IndexedFrameShape(adapter).palette : std::move(screen.palette);
    image.palette_size = static_cast<int>(palette.size());
    std::array<uint32_t, 256> colours{}; // each raw value's red, green, blue, 255 in memory
    // The second bound keeps the writes inside `colours` and image.palette, which both hold 256
    // colours.
    for (size_t v = 0; v < palette.size() && v < colours.size(); ++v) {
        const std::array<uint8_t, 4> colour = {palette[v][0], palette[v][1], palette[v][2], 0xFF};
        // Copied as bytes, so the order in memory is red, green, blue, alpha on any byte order.
        // The uint32_t is only a four-byte parcel and is never used as a number.
        std::memcpy(&colours[v], colour.data(), 4);
        std::memcpy(&image.palette[4 * v], colour.data(), 4);
    }
    const size_t bytesPerPixel = rgba ? 4 : rgb ? 3 : 1;
    // Rows follow each other without padding: 40 pixels take 40 bytes indexed, 120 as RGB and 160
    // as RGBA.
    image.stride = bytesPerPixel * static_cast<size_t>(image.width);
    if (rgba) {
        const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
        box.rgbaPixels.reset(new uint8_t[4 * count]);
        uint8_t *to = box.rgbaPixels.get();
        for (int y = top; y <= bottom; ++y) {
            // For RGBA the screen was not cropped, so rows are found by the full screen width
            // while x and y run over the part wanted.
            const uint8_t *from = screen.pixels.data() + static_cast<size_t>(y) * screen.width;
            for (int x = left; x <= right; ++x, to += 4)
                std::memcpy(to, &colours[from[x]], 4);
        }
        image.pixels = box.rgbaPixels.get();
    } else {
        // The pixels move into the box first and the pointer is taken from there; a pointer into
        // `screen` would be left hanging on its destruction.
        box.pixels = std::move(screen.pixels);
        image.pixels = box.pixels.data();
    }
    return QPX_OK;
}

// The order matters: ReportOf proves the index, RequestOf relies on that and checks the options,
// and only then is anything drawn. *out is set last, so each failure before it leaves the caller's
// NULL in place.
qpx_status Decode(const qpx_file &file, int index, const qpx_decode_options &options,
                  qpx_image **out, qpx_error *error) {
    const qpx::PictureReport *report = nullptr;
    if (const qpx_status found = ReportOf(file, index, report, error); found != QPX_OK)
        return found;
    qpx::RenderRequest request;
    if (const qpx_status asked = RequestOf(file, index, options, request, error); asked != QPX_OK)
        return asked;
    const qpx::RenderOutcome outcome = qpx::RenderPicture(request);
    // No adapter means the request itself was turned down, so it counts as a bad argument; the
    // failures after this one concern the drawing.
    if (!outcome.adapter)
        return Fail(error, QPX_ERROR_ARGUMENT, outcome.failure);
    // The same outcome has two meanings: in the Hercules mode it is reported as nothing drawn, in
    // any other mode as a damaged picture.
    if (!outcome.drawn)
        return Fail(error,
                    outcome.mode == static_cast<int>(pc::ScreenMode::Hercules) ? QPX_ERROR_NOT_DRAWN
                                                                               : QPX_ERROR_DAMAGED,
                    outcome.failure);

    auto box = std::make_unique<ImageBox>();
    // The box is on the heap and does not move when released, so this address still leads
    // qpx_image_free to it.
    box->image.reserved = box.get();
    if (const qpx_status taken =
            ImageOf(*outcome.adapter, *report, options, outcome.mode, *box, error);
        taken != QPX_OK)
        return taken;
    *out = &box.release()->image;
    return Succeed(error);
}

} // namespace

extern "C" {

unsigned qpx_version(void) {
    // Major, minor and patch take separate bit fields: 0.1.0 gives (0 << 16) | (1 << 8) | 0 = 256.
    return QPX_VERSION;
}

const char *qpx_version_string(void) {
// Two macros are needed because # does not expand its operand. Passing through QPX_VERSION_TEXT
// first turns the names into numbers, giving "0.1.0"; QPX_TEXT alone would give the macro's name.
#define QPX_TEXT(x) #x
#define QPX_VERSION_TEXT(a, b, c) QPX_TEXT(a) "." QPX_TEXT(b) "." QPX_TEXT(c)
    return QPX_VERSION_TEXT(QPX_VERSION_MAJOR, QPX_VERSION_MINOR, QPX_VERSION_PATCH);
}

const char *qpx_status_text(qpx_status status) {
    switch (status) {
    case QPX_OK:
        return "no error";
    case QPX_ERROR_ARGUMENT:
        return "an argument is out of its range";
    case QPX_ERROR_READ:
        return "the file could not be read";
    case QPX_ERROR_NOT_QPX:
        return "neither a QPX picture nor a QPL library";
    case QPX_ERROR_NO_PICTURE:
        return "no such picture";
    case QPX_ERROR_DAMAGED:
        return "the picture is damaged";
    case QPX_ERROR_NOT_DRAWN:
        return "nothing of the picture is drawn";
    case QPX_ERROR_MEMORY:
        return "out of memory";
    }
    // A C caller can pass any integer as a status, so values outside the list still get a text.
    return "unknown status";
}

qpx_status qpx_open_path(const char *path, qpx_file **file, qpx_error *error) {
    // Checked outside Guarded, as the handle's place must be known good before it is cleared.
    // Clearing it next means that every later failure leaves NULL.
    if (file == nullptr)
        return Fail(error, QPX_ERROR_ARGUMENT, "qpx_open_path: no place for the handle");
    *file = nullptr;
    if (path == nullptr)
        return Fail(error, QPX_ERROR_ARGUMENT, "qpx_open_path: no path");
    return Guarded(error, [&] {
        // "-" is a file of that name here, never standard input.
        const std::string name = std::strcmp(path, "-") == 0 ? "./-" : path;
        auto bytes = qpx::ReadInput(name);
        if (!bytes)
            return Fail(error, QPX_ERROR_READ, bytes.Error());
        // `path` is passed on rather than `name`, so messages show the file as the caller wrote
        // it: "-", not "./-".
        return Open(std::move(*bytes), path, file, error);
    });
}

qpx_status qpx_open_memory(const void *bytes, size_t size, qpx_file **file, qpx_error *error) {
    if (file == nullptr)
        return Fail(error, QPX_ERROR_ARGUMENT, "qpx_open_memory: no place for the handle");
    *file = nullptr;
    if (bytes == nullptr && size != 0)
        return Fail(error, QPX_ERROR_ARGUMENT, "qpx_open_memory: no bytes");
    // Refused before the copy is made, so an oversized buffer costs no allocation. A size of
    // exactly 64 MB is accepted.
    if (size > QPX_MAX_FILE_BYTES)
        return Fail(error, QPX_ERROR_READ, "the bytes given are more than 64 MB");
    return Guarded(error, [&] {
        const auto *from = static_cast<const uint8_t *>(bytes);
        return Open(std::vector<uint8_t>(from, from + size), "the file in memory", file, error);
    });
}

void qpx_close(qpx_file *file) {
    // Decoded images hold their own pixels and palette, so they do not depend on the handle.
    delete file;
}

qpx_kind qpx_file_kind(const qpx_file *file) {
    // A null handle reads as a picture here, though qpx_picture_count gives 0 for it.
    return file != nullptr && file->verdict.kind == qpx::ContentKind::Library ? QPX_KIND_LIBRARY
                                                                              : QPX_KIND_PICTURE;
}

const char *qpx_file_kind_reason(const qpx_file *file) {
    return file != nullptr ? file->verdict.reason.c_str() : "";
}

int qpx_file_kind_is_guess(const qpx_file *file) {
    return file != nullptr && file->verdict.guess ? 1 : 0;
}

int qpx_picture_count(const qpx_file *file) {
    if (file == nullptr)
        return 0;
    // A picture file counts 1 even when its header could not be read.
    return file->verdict.kind == qpx::ContentKind::Library ? static_cast<int>(file->entries.size())
                                                           : 1;
}

qpx_status qpx_picture_info_of(const qpx_file *file, int index, qpx_picture_info *info,
                               qpx_error *error) {
    if (file == nullptr || info == nullptr)
        return Fail(error, QPX_ERROR_ARGUMENT, "qpx_picture_info_of: no file or no info");
    return Guarded(error, [&] {
        *info = qpx_picture_info{};
        // Done before ReportOf can fail, so that an entry which cannot be decoded still gives its
        // name and offset.
        if (file->verdict.kind == qpx::ContentKind::Library && ValidIndex(*file, index)) {
            const auto &entry = file->entries[static_cast<size_t>(index)];
            // The struct was zeroed above and at most 8 of the 9 bytes are copied, so the name
            // stays NUL-terminated.
            std::memcpy(info->name, entry.name.data(),
                        std::min(entry.name.size(), sizeof info->name - 1));
            info->offset = entry.offset;
        }
        const qpx::PictureReport *report = nullptr;
        if (const qpx_status found = ReportOf(*file, index, report, error); found != QPX_OK)
            return found;
        const picture::QpxHeader &h = report->header;
        info->recorded_mode = qpx::RecordedMode(h).value_or(0);
        info->mode = qpx::ModeToDraw(*report);
        info->left = h.left;
        info->top = h.top;
        info->right = h.right;
        info->bottom = h.bottom;
        // Both edges belong to the picture: left 0 and right 319 make a width of 320. These are
        // the header's values, not cut to the screen as a decoded image is.
        info->width = h.right - h.left + 1;
        info->height = h.bottom - h.top + 1;
        info->packed_pixels = h.PackedPixels() ? 1 : 0;
        info->has_palette = h.HasPalette() ? 1 : 0;
        return Succeed(error);
    });
}

qpx_status qpx_find_picture(const qpx_file *file, const char *name, int *index, qpx_error *error) {
    if (file == nullptr || name == nullptr || index == nullptr)
        return Fail(error, QPX_ERROR_ARGUMENT, "qpx_find_picture: no file, name or index");
    return Guarded(error, [&] {
        *index = -1;
        if (file->verdict.kind == qpx::ContentKind::Library) {
            const auto wanted = qpx::SearchForm(name);
            const auto &entries = file->directory.entries;
            // The first match wins, so of two entries with the same name only the earlier is
            // found.
            for (size_t k = 0; k < file->entries.size(); ++k)
                if (entries[k].name == wanted) {
                    *index = static_cast<int>(k);
                    return Succeed(error);
                }
        }
        // Picture files come here directly, with *index still -1.
        return Fail(error, QPX_ERROR_NO_PICTURE,
                    "no picture named " + qpx::Printable(name) + " in " + file->shownName);
    });
}

void qpx_decode_options_init(qpx_decode_options *options) {
    if (options != nullptr)
        *options = qpx_decode_options{
            0, QPX_FORMAT_INDEXED, QPX_AREA_PICTURE, QPX_PALETTE_DEFAULT, nullptr, 0, 0};
}

qpx_status qpx_decode(const qpx_file *file, int index, const qpx_decode_options *options,
                      qpx_image **image, qpx_error *error) {
    if (image == nullptr)
        return Fail(error, QPX_ERROR_ARGUMENT, "qpx_decode: no place for the image");
    *image = nullptr;
    if (file == nullptr)
        return Fail(error, QPX_ERROR_ARGUMENT, "qpx_decode: no file");
    return Guarded(error, [&] {
        // Filled whether or not it is used, so a NULL `options` takes the same path through Decode
        // as options set by the caller.
        qpx_decode_options defaults;
        qpx_decode_options_init(&defaults);
        return Decode(*file, index, options != nullptr ? *options : defaults, image, error);
    });
}

void qpx_image_free(qpx_image *image) {
    // The box is deleted, not the image: the image is a member of it, and the pixel buffers go
    // with it. This works only while the caller has left `reserved` as Decode set it.
    if (image != nullptr)
        delete static_cast<ImageBox *>(image->reserved);
}

} // extern "C"
