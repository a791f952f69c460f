#include "qpx/qpx_render.h"

#include <fcntl.h>
#include <unistd.h>

#include "dos/dos_files.h"
#include "dos/paragraph_arena.h"
#include "picture/picture_library.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace qpx {

namespace fs = std::filesystem;

namespace {

constexpr int16_t kHomePosition = -1; // any x outside 0..maxX asks for the home position
constexpr int16_t kNoBlanking = 0;

// The library, its DOS services and the adapter it draws into, for one command: one lent
// for the session (`adapter` is then null), else the one handed in, else a new one. With a
// stand-in, the DOS services read it under the file's name.
struct Session {
    Session(const fs::path &file, const std::string &shownName,
            std::unique_ptr<pc::VideoAdapter> given = nullptr, pc::VideoAdapter *lent = nullptr,
            const StandIn &standIn = std::nullopt)
        : shown(shownName.empty() ? file.string() : shownName),
          adapter(lent    ? nullptr
                  : given ? std::move(given)
                          : std::make_unique<pc::VideoAdapter>()),
          files(file.parent_path().empty() ? std::string(".") : file.parent_path().string()),
          library(lent ? *lent : *adapter, files, memory),
          fileName(picture::AppendNul(file.filename().string())), hostFile(file) {
        if (!standIn)
            return;
        if (const auto *bytes = std::get_if<std::span<const uint8_t>>(&*standIn)) {
            inMemory = *bytes;
            files.HoldInMemory(file.filename().string(), *bytes);
        } else {
            hostFile = std::get<fs::path>(*standIn);
            files.MapToHostFile(file.filename().string(), hostFile.string());
        }
    }

    std::string shown; // the file's name in messages
    std::unique_ptr<pc::VideoAdapter> adapter;
    dos::DosFiles files;
    // Room for the library's one parcel buffer; a command needs no other memory of DOS's.
    dos::ParagraphArena memory{picture::kParcelBufferParagraphs};
    picture::PictureLibrary library;
    std::string fileName; // with its NUL
    fs::path hostFile;    // what the library opens under that name, unless it is in memory
    std::optional<std::span<const uint8_t>> inMemory;

    picture::CountedName FileName() const { return picture::CountedName(fileName); }
};

PictureReport ReportOfState(const picture::PictureLibraryState &state) {
    PictureReport report;
    report.header = state.header;
    if (state.header.HasPalette())
        report.paletteBlock = state.palette;
    return report;
}

std::string DescribeErrorCode(picture::ErrorCode code);

// What a failure is about, as its message begins: the file, and a library's picture in it.
std::string About(const std::string &shown, const std::optional<std::string> &name) {
    return name ? shown + ": picture " + Printable(*name) : shown;
}

// Why a file could not be opened, worked out from what can be seen of it; the same words
// for a picture file and a library, and for a missing file the words of every command.
std::string WhyNotOpened(const Session &s) {
    if (!picture::TestFileExtension(s.FileName()))
        return s.shown + ": the library opens only file names that end in QPX or QPL";
    const fs::path &file = s.hostFile;
    std::error_code ec;
    if (!fs::exists(file, ec))
        return "cannot read " + s.shown + ": no such file";
    if (fs::is_directory(file, ec))
        return s.shown + " is a folder, not a picture or library";
    return "cannot read " + s.shown + ": DOS refused to open it (open failure)";
}

std::string WhyLibraryNotOpened(const Session &s) {
    const fs::path &file = s.hostFile;
    std::error_code ec;
    const auto size = s.inMemory ? s.inMemory->size() : fs::file_size(file, ec);
    if (!ec && size < picture::kQplDirectoryBytes)
        return s.shown + " is shorter than a library directory (" +
               std::to_string(picture::kQplDirectoryBytes) + " bytes)";
    // A file that opens but whose directory the library could not read has failed a read,
    // not the open.
    if (!ec && picture::TestFileExtension(s.FileName())) {
        if (s.inMemory)
            return "cannot read " + s.shown +
                   ": its directory could not be read in full (read failure)";
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return "cannot read " + s.shown +
                   ": its directory could not be read in full (read failure)";
        }
    }
    return WhyNotOpened(s);
}

// Why a picture file could not be shown or read: an open failure in the same words as
// for a library, any other in the library's own terms.
std::string WhyPictureFailed(const Session &s) {
    if (!picture::TestFileExtension(s.FileName()) ||
        s.library.State().errorCode == picture::ErrorCode::OpenFailure)
        return WhyNotOpened(s);
    return s.shown + ": " + DescribeErrorCode(s.library.State().errorCode);
}

// Why a library's picture could not be shown or read: not in the directory, or the
// library's own terms.
std::string WhyLibraryPictureFailed(Session &s, const std::string &name,
                                    const picture::CountedName &counted) {
    if (!s.library.FindLibraryEntry(counted))
        return "no picture named " + Printable(name) + " in " + s.shown;
    return About(s.shown, name) + ": " + DescribeErrorCode(s.library.State().errorCode);
}

std::string DescribeErrorCode(picture::ErrorCode code) {
    switch (code) {
    case picture::ErrorCode::NoError:
        return "errorCode 0";
    case picture::ErrorCode::ReadFailure:
        return "read failure (errorCode 1): a header, palette block or parcel could not be "
               "read in full, or the picture breaks the format";
    case picture::ErrorCode::OpenFailure:
        return "open failure (errorCode 2): DOS refused to open the picture file for reading";
    }
    return "errorCode " + std::to_string(static_cast<int>(code));
}

// Every page of the mode's memory holds `value` in every pixel.
void FillScreen(pc::VideoAdapter &a, const ScreenGeometry &g, uint8_t value) {
    auto mono = a.MonoWindow();
    const auto bit = [&](int k) { return static_cast<uint8_t>((value >> k) & 1 ? 0xFF : 0x00); };
    const auto colourText = mono.begin() + pc::VideoAdapter::kColourTextOffset;
    switch (g.drawMethod) {
    case picture::DrawMethod::TwoBank: {
        constexpr uint8_t kEveryTwoBitPixel = 0x55; // 01010101b: value in each of 4 pixels
        const uint8_t fill =
            g.bitsPerPixel == 2 ? static_cast<uint8_t>((value & 3) * kEveryTwoBitPixel) : bit(0);
        std::fill(colourText, mono.end(), fill);
        break;
    }
    case picture::DrawMethod::Hercules:
        std::fill(mono.begin(), colourText, bit(0));
        break;
    case picture::DrawMethod::BytePerPixel:
        std::fill(a.Linear().begin(), a.Linear().end(), value);
        break;
    case picture::DrawMethod::Planar:
        for (int k = 0; k < 4; ++k)
            std::fill(a.Plane(k).begin(), a.Plane(k).end(), bit(k));
        break;
    case picture::DrawMethod::None: // no row of the mode table has it
        break;
    }
    a.Touch();
}

// The screen shows page 0; a picture drawn to another page is moved there to be captured.
void ShowPageOnScreen(pc::VideoAdapter &a, const ScreenGeometry &g, int page) {
    if (page <= 0 || page > g.lastPage)
        return;
    const uint32_t pageBytes = uint32_t{g.pageParagraphs} * 16;
    const uint32_t from = pageBytes * static_cast<uint32_t>(page);
    if (g.drawMethod == picture::DrawMethod::Planar) {
        for (int k = 0; k < 4; ++k) {
            auto plane = a.Plane(k);
            std::copy_n(plane.begin() + from, pageBytes, plane.begin());
        }
    } else {
        auto mono = a.MonoWindow();
        const uint32_t base = pc::VideoAdapter::kColourTextOffset;
        std::copy_n(mono.begin() + base + from, pageBytes, mono.begin() + base);
    }
    a.Touch();
}

} // namespace

int ModeToDraw(const PictureReport &report) {
    return RecordedMode(report.header).value_or(kDefaultMode);
}

namespace {

// The mode the picture records, read through the library's information operations; the
// library stays open for the show call that follows. Nothing when the picture cannot be
// read: the show call then says why.
std::optional<int> ModeOfPicture(Session &s, const RenderRequest &request) {
    picture::PictureInfo info;
    auto &lib = s.library;
    if (request.name) {
        if (lib.OpenPictureLibrary(s.FileName()) != -1)
            return std::nullopt;
        const std::string name = picture::AppendNul(*request.name);
        if (lib.GetLibraryPictureInfo(info, picture::CountedName(name)) != -1)
            return std::nullopt;
    } else if (lib.GetPictureFileInfo(info, s.FileName()) != -1) {
        return std::nullopt;
    }
    return ModeToDraw(ReportOfState(lib.State()));
}

} // namespace

RenderOutcome RenderPicture(const RenderRequest &request,
                            std::unique_ptr<pc::VideoAdapter> adapter) {
    RenderOutcome outcome;
    Session s(request.file, request.shownName, std::move(adapter), nullptr, request.standIn);
    auto &lib = s.library;
    const int requestedMode =
        request.mode ? *request.mode : ModeOfPicture(s, request).value_or(kDefaultMode);
    outcome.mode = requestedMode;
    const auto g = ScreenGeometryOfMode(requestedMode);
    if (!g) {
        outcome.failure =
            "mode " + std::to_string(requestedMode) + " is not one of " + KnownModesText();
        return outcome;
    }
    if (request.fill < 0 || request.fill >= g->colours) {
        outcome.failure = "fill value " + std::to_string(request.fill) +
                          " is not a pixel value of mode " + std::to_string(requestedMode) +
                          " (0 to " + std::to_string(g->colours - 1) + ")";
        return outcome;
    }

    s.adapter->SetMode(static_cast<pc::ScreenMode>(requestedMode));
    if (request.fill != 0) // setting the mode has cleared its memory to 0 already
        FillScreen(*s.adapter, *g, static_cast<uint8_t>(request.fill));
    if (request.screenPalette)
        LoadScreenPalette(*s.adapter, *request.screenPalette);

    auto fail = [&](std::string why) {
        outcome.failure = std::move(why);
        outcome.adapter = std::move(s.adapter);
        return std::move(outcome);
    };

    const int16_t mode = static_cast<int16_t>(requestedMode);
    if (lib.SetPictureScreenMode(mode) != -1)
        return fail("SetPictureScreenMode refused mode " + std::to_string(requestedMode));
    const int16_t page = static_cast<int16_t>(request.page);
    if (lib.SelectVideoPage(page) != -1)
        return fail(s.shown + ": SelectVideoPage refused page " + std::to_string(request.page) +
                    ": mode " + std::to_string(requestedMode) + " has pages 0 to " +
                    std::to_string(g->lastPage));
    const uint16_t askLibrary = 0;
    if (lib.AllocateParcelBuffer(askLibrary) != -1)
        return fail("AllocateParcelBuffer could not take 2048 paragraphs");

    const int16_t x = request.placed ? static_cast<int16_t>(request.x) : kHomePosition;
    const int16_t y = request.placed ? static_cast<int16_t>(request.y) : 0;
    const int16_t paletteOption = request.loadPalette ? 1 : 0;
    int16_t result = 0;
    if (request.name) {
        if (!lib.State().libraryOpen && lib.OpenPictureLibrary(s.FileName()) != -1)
            return fail(WhyLibraryNotOpened(s));
        const std::string name = picture::AppendNul(*request.name);
        const picture::CountedName pictureName(name);
        result = lib.ShowLibraryPicture(x, y, paletteOption, kNoBlanking, pictureName);
        if (result != -1)
            return fail(WhyLibraryPictureFailed(s, *request.name, pictureName));
    } else {
        result = lib.ShowPictureFile(x, y, paletteOption, kNoBlanking, s.FileName());
        if (result != -1)
            return fail(WhyPictureFailed(s));
    }
    // The library has no writer for Hercules graphics: it reads the header, draws nothing
    // and still gives back success.
    if (g->drawMethod == picture::DrawMethod::Hercules)
        return fail(About(s.shown, request.name) + ": drawn in mode " +
                    std::to_string(requestedMode) +
                    " (Hercules graphics), where the picture library draws nothing: it has no "
                    "writer for that mode and gives back success, so the screen stays blank");
    ShowPageOnScreen(*s.adapter, *g, request.page);
    outcome.drawn = true;
    outcome.adapter = std::move(s.adapter);
    return outcome;
}

host::Result<PictureReport> ReportPictureFile(const fs::path &file, const std::string &shownName,
                                              pc::VideoAdapter *adapter, StandIn standIn) {
    Session s(file, shownName, nullptr, adapter, standIn);
    picture::PictureInfo info;
    if (s.library.GetPictureFileInfo(info, s.FileName()) != -1)
        return host::Result<PictureReport>::Failure(WhyPictureFailed(s));
    return ReportOfState(s.library.State());
}

host::Result<PictureReport> ReportLibraryPicture(const fs::path &file, const std::string &name,
                                                 const std::string &shownName, StandIn standIn) {
    using Report = host::Result<PictureReport>;
    Session s(file, shownName, nullptr, nullptr, standIn);
    if (s.library.OpenPictureLibrary(s.FileName()) != -1)
        return Report::Failure(WhyLibraryNotOpened(s));
    const std::string withNul = picture::AppendNul(name);
    picture::PictureInfo info;
    if (s.library.GetLibraryPictureInfo(info, picture::CountedName(withNul)) != -1)
        return Report::Failure(WhyLibraryPictureFailed(s, name, picture::CountedName(withNul)));
    return ReportOfState(s.library.State());
}

host::Result<LibraryReport> ReportLibrary(const fs::path &file, const std::string &shownName,
                                          pc::VideoAdapter *adapter, StandIn standIn) {
    Session s(file, shownName, nullptr, adapter, standIn);
    auto &lib = s.library;
    if (lib.OpenPictureLibrary(s.FileName()) != -1)
        return host::Result<LibraryReport>::Failure(WhyLibraryNotOpened(s));
    const picture::QplDirectory directory = lib.State().directory;
    LibraryReport report;
    report.entryCount = directory.entryCount;
    const size_t used = std::min<size_t>(directory.entryCount, picture::kDirectorySlots);
    for (size_t k = 0; k < used; ++k) {
        const auto &entry = directory.entries[k];
        LibraryEntryReport r;
        r.name = DisplayName(entry);
        r.offset = entry.offset;
        const bool spelledRight = SearchForm(r.name) == entry.name;
        const bool shadowed =
            std::any_of(directory.entries.begin(), directory.entries.begin() + k,
                        [&](const auto &earlier) { return earlier.name == entry.name; });
        r.reachable = spelledRight && !shadowed;
        if (!spelledRight) {
            r.problem = "no name can be looked up as this entry's name";
        } else if (shadowed) {
            r.problem = "an earlier entry has the same name, so lookups find that one";
        } else {
            const std::string withNul = picture::AppendNul(r.name);
            picture::PictureInfo info;
            if (lib.GetLibraryPictureInfo(info, picture::CountedName(withNul)) == -1)
                r.picture = ReportOfState(lib.State());
            else
                r.problem = DescribeErrorCode(lib.State().errorCode);
        }
        report.entries.push_back(std::move(r));
    }
    return report;
}

host::Result<void> CompareScreen(const png::Image &frame, const std::vector<uint8_t> &intended,
                                 int width, int height, int left, int top, int fill) {
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t got = frame.pixels[static_cast<size_t>(y) * frame.width + x];
            const bool inside = x >= left && x < left + width && y >= top && y < top + height;
            const int want =
                inside ? intended[static_cast<size_t>(y - top) * width + (x - left)] : fill;
            if (got != want)
                return host::Result<void>::Failure(
                    "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                    std::to_string(got) + " but should be " + std::to_string(want) +
                    (inside ? "" : " (outside the picture, the screen's fill value)"));
        }
    }
    return {};
}

} // namespace qpx
