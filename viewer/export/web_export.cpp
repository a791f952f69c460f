// The catalogue as a static web page: the data files tested by reading only, the pages drawn
// through the picture library on an adapter of our own, and one HTML file that holds the
// texts.
#include "viewer/export/web_export.h"

#include "dos/dos_files.h"
#include "dos/paragraph_arena.h"
#include "host/atomic_file.h"
#include "launch/program_place.h"
#include "pc/code_page_437.h"
#include "pc/frame.h"
#include "pc/video_adapter.h"
#include "picture/picture_library.h"
#include "png/png_file.h"
#include "services/file_services.h"
#include "viewer/catalogue_texts.h"
#include "viewer/data_files.h"
#include "viewer/export/export_files.h"
#include "viewer/export/web_player_export.h"
#include "viewer/fixed_parts.h"
#include "viewer/viewer_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <system_error>

namespace viewer {

namespace fs = std::filesystem;

namespace {

// ---- the data files, tested by reading ------------------------------------------------------

// What the text file gave, when the test let it be read.
enum class TextCondition {
    Usable,
    NotExamined,        // the library is missing, so the viewer does not look at the text
    Missing,            // absent, or of length 0
    Short,              // fewer than minimumLines whole lines
    Unreadable,         // present but cannot be opened
    OpensButUnreadable, // opens (for writing only, say) but its lines cannot be read
};

struct DataFiles {
    DataFileState state = DataFileState::FilesOk;
    bool libraryPresent = false; // the library file exists with a length above 0
    fs::path libraryPath;
    fs::path textPath;
    TextCondition text = TextCondition::Usable;
    int16_t textLines = 0; // whole lines counted, for the Short notice
    std::string textBytes; // the lines any page can ask for, when Usable
};

// Length of a file that the viewer's open takes (services::OpenWithFallback, which a
// write-only file passes too); nullopt when the file's state keeps it from being opened (a
// folder, no permission). A file that does not exist has length 0, as the viewer's open
// leaves it. An open that fails for another reason (too many open files) is a failure.
host::Result<std::optional<uintmax_t>> OpenableLength(const fs::path &path) {
    using Length = host::Result<std::optional<uintmax_t>>;
    std::error_code error;
    if (!fs::exists(path, error))
        return std::optional<uintmax_t>(0);
    const int fd = services::OpenWithFallback(path.string());
    if (fd < 0) {
        if (IsFileStateError(errno))
            return std::optional<uintmax_t>();
        return Length::Failure("cannot read " + path.string() + ": " +
                               host::FileErrorReason(errno));
    }
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!sized)
        return std::optional<uintmax_t>();
    return std::optional<uintmax_t>(static_cast<uintmax_t>(info.st_size));
}

// The highest line any page asks for: the last line of the last item of the last page.
int32_t HighestShownLine(const ViewerState &state) {
    return ItemRecordNumber(state.lastCataloguePage, kItemsPerPage) + kShownLinesPerItem;
}

// The viewer's data file test, in the same order and with the same outcomes, but without
// creating or deleting anything: a file that does not exist counts as one of length 0. What
// the files are decides the outcome; a read that fails on the way is a failure of the
// export, which then writes nothing.
host::Result<DataFiles> TestDataFiles(const fs::path &folder, const ViewerState &viewerState) {
    using Tested = host::Result<DataFiles>;
    DataFiles files;
    const dos::DosFiles names(folder.string());
    files.libraryPath = names.HostPath(kLibraryFileName);
    files.textPath = names.HostPath(kTextFileName);
    const auto libraryLength = OpenableLength(files.libraryPath);
    if (!libraryLength)
        return Tested::Failure(libraryLength.Error());
    if (!*libraryLength) {
        files.state = DataFileState::OpenFailed;
        files.text = TextCondition::NotExamined;
        return files;
    }
    const auto Clipped = [](uintmax_t length) {
        return static_cast<int32_t>(std::min<uintmax_t>(length, INT32_MAX));
    };
    if (LibraryFileIsMissing(Clipped(**libraryLength))) {
        files.state = DataFileState::PicturesOnly;
        files.text = TextCondition::NotExamined;
        return files;
    }
    files.libraryPresent = true;

    const auto textLength = OpenableLength(files.textPath);
    if (!textLength)
        return Tested::Failure(textLength.Error());
    if (!*textLength) {
        files.state = DataFileState::OpenFailed;
        files.text = TextCondition::Unreadable;
        return files;
    }
    const TextFileVerdict verdict =
        ClassifyTextFile(Clipped(**textLength), viewerState.minimumLines);
    files.textLines = verdict.wholeLines;
    if (verdict.condition == TextFileCondition::Missing) {
        files.state = DataFileState::PicturesOnly;
        files.text = TextCondition::Missing;
        return files;
    }
    if (verdict.condition == TextFileCondition::Short) {
        files.state = DataFileState::PicturesOnly;
        files.text = TextCondition::Short;
        return files;
    }
    const std::size_t wanted =
        static_cast<std::size_t>(HighestShownLine(viewerState)) * kCatalogueLineBytes;
    auto bytes = ReadExportInput(files.textPath, wanted);
    if (!bytes)
        return Tested::Failure(bytes.Error());
    if (!*bytes) {
        // The data file test passes, as in the catalogue, which then stops with an error
        // when it reads the details.
        files.text = TextCondition::OpensButUnreadable;
        return files;
    }
    if ((*bytes)->size() < wanted)
        return Tested::Failure("cannot read " + files.textPath.string() +
                               ": it became shorter while it was read");
    files.textBytes = std::move(**bytes);
    return files;
}

// Lines first..first+14, each its first 70 characters, one per row.
std::string DetailLines(const std::string &textBytes, int32_t first) {
    std::string lines;
    for (int32_t n = first; n < first + kShownLinesPerItem; ++n) {
        const auto at = static_cast<std::size_t>(n - 1) * kCatalogueLineBytes;
        lines += CodePage437ToHtml(std::string_view(textBytes).substr(at, kShownLineCharacters));
        lines += '\n';
    }
    return lines;
}

// ---- the pictures ----------------------------------------------------------------------------

// The picture library on an adapter of its own, reading the catalogue folder's library as
// the viewer opens it: "orlave.qpl", then "ORLAVE.QPL". The library only ever reads files.
class PageArtist {
public:
    explicit PageArtist(const fs::path &catalogueFolder)
        : adapter_(std::make_unique<pc::VideoAdapter>()), files_(catalogueFolder.string()),
          library_(*adapter_, files_, memory_) {
        (void)library_.SetPictureScreenMode(kCatalogueScreenMode);
        opened_ = library_.OpenPictureLibrary(
                      picture::CountedName(picture::AppendNul(kLibraryFileName))) != 0 ||
                  library_.OpenPictureLibrary(
                      picture::CountedName(picture::AppendNul(kLibraryFileNameInCapitals))) != 0;
    }
    ~PageArtist() {
        (void)library_.ClosePictureLibrary();
        (void)library_.FreeParcelBuffer();
    }
    PageArtist(const PageArtist &) = delete;
    PageArtist &operator=(const PageArtist &) = delete;

    bool Opened() const { return opened_; }

    // The page as the viewer shows it, as a PNG: a cleared screen under the grey palette,
    // the picture at (x, y), and for the cover its white frame. Nothing when the library
    // cannot draw it.
    std::optional<std::vector<uint8_t>> Draw(const std::string &name, int16_t x, int16_t y,
                                             bool framed) {
        if (!opened_)
            return std::nullopt;
        adapter_->SetMode(pc::ScreenMode::Vga640x480);
        LoadGreyPalette();
        (void)library_.FreeParcelBuffer();
        const uint16_t libraryAllocates = 0;
        if (library_.AllocateParcelBuffer(libraryAllocates) != -1)
            return std::nullopt;
        const std::string counted = picture::AppendNul(name);
        const int16_t noOption = 0;
        if (library_.ShowLibraryPicture(x, y, noOption, noOption, picture::CountedName(counted)) ==
            0)
            return std::nullopt;
        png::Image frame = pc::CaptureIndexedFrame(*adapter_);
        if (framed)
            DrawOutline(frame, kCoverFrame);
        return png::EncodePng(frame);
    }

private:
    // Each attribute's palette register names the colour register that shows it, as the
    // viewer's palette entries go.
    void LoadGreyPalette() {
        for (int attribute = 0; attribute < 16; ++attribute) {
            const auto level = static_cast<uint8_t>(GreyLevel(attribute));
            adapter_->SetDac(adapter_->PaletteRegisters()[static_cast<std::size_t>(attribute)],
                             pc::Rgb6{level, level, level});
        }
    }

    static void DrawOutline(png::Image &frame, const Frame &outline) {
        auto plot = [&](int x, int y) {
            if (x >= 0 && x < frame.width && y >= 0 && y < frame.height)
                frame.pixels[static_cast<std::size_t>(y * frame.width + x)] =
                    static_cast<uint8_t>(outline.colour);
        };
        for (int x = outline.left; x <= outline.right; ++x) {
            plot(x, outline.top);
            plot(x, outline.bottom);
        }
        for (int y = outline.top; y <= outline.bottom; ++y) {
            plot(outline.left, y);
            plot(outline.right, y);
        }
    }

    std::unique_ptr<pc::VideoAdapter> adapter_;
    dos::DosFiles files_;
    dos::ParagraphArena memory_;
    picture::PictureLibrary library_;
    bool opened_ = false;
};

// The pages as the viewer shows them: page 0 (the cover) to the last, each a PNG, or
// nothing where the library cannot draw it.
struct DrawnPages {
    bool opened = false; // the library opened
    std::vector<std::optional<std::vector<uint8_t>>> pages;
};

DrawnPages DrawPagesOnce(const fs::path &catalogueFolder, int16_t lastPage) {
    PageArtist artist(catalogueFolder);
    DrawnPages drawn;
    drawn.opened = artist.Opened();
    for (int16_t page = 0; page <= lastPage; ++page) {
        const bool cover = page == 0;
        drawn.pages.push_back(
            artist.Draw(PageName(page), cover ? kCoverX : 0, cover ? kCoverY : 0, cover));
    }
    return drawn;
}

// The library cannot tell a read that failed from a picture it refuses: both are its read
// failure. A damaged library refuses the same pages whenever it is asked, so where it could
// not open or could not draw a page, every page is drawn once more from a fresh opening; a
// difference between the two means that a read failed on the way (or that the file changed
// meanwhile), and the export stops.
host::Result<DrawnPages> DrawPagesAsTheViewerShowsThem(const fs::path &catalogueFolder,
                                                       const fs::path &libraryPath,
                                                       int16_t lastPage) {
    DrawnPages first = DrawPagesOnce(catalogueFolder, lastPage);
    const bool whole = first.opened && std::all_of(first.pages.begin(), first.pages.end(),
                                                   [](const auto &png) { return png.has_value(); });
    if (whole)
        return first;
    const DrawnPages again = DrawPagesOnce(catalogueFolder, lastPage);
    if (again.opened != first.opened || again.pages != first.pages)
        return host::Result<DrawnPages>::Failure(
            "cannot read " + libraryPath.string() +
            ": a read failed while its pages were drawn (they came out otherwise when drawn "
            "again)");
    return first;
}

// ---- the HTML ----------------------------------------------------------------------------

constexpr std::string_view kStyle = R"(
:root { color-scheme: dark; }
body { margin: 0 auto; max-width: 1320px; padding: 1em; background: #101010; color: #e8e8e8;
       font-family: sans-serif; }
h1, h2, h3 { font-weight: normal; }
nav a { color: #c8c8c8; margin-right: 1em; }
section { margin: 2em 0; }
img.page { display: block; width: 640px; max-width: 100%; height: auto;
           image-rendering: pixelated; border: 1px solid #404040; }
pre, .items { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 14px; }
pre { line-height: 1.2; background: #101010; color: #ffffff; margin: 0; overflow-x: auto; }
pre.screen { display: inline-block; padding: 0.5em 1ch; border: 1px solid #404040; }
.items { display: grid; grid-template-columns: repeat(auto-fill, minmax(min(100%, 74ch), 1fr));
         gap: 1em; margin-top: 1em; }
.item h3 { font-family: sans-serif; font-size: 1em; margin: 0 0 0.3em 0; color: #c8c8c8; }
.notice { border: 2px solid #d0d0d0; padding: 0.5em 1em; background: #242424; }
.problem { color: #d0d0d0; font-style: italic; }
)";

// What the page says about the text file, or nothing when the details are there.
std::string TextNotice(const DataFiles &files, const ViewerState &state) {
    switch (files.text) {
    case TextCondition::Usable:
        return {};
    case TextCondition::NotExamined:
        return files.state == DataFileState::OpenFailed
                   ? "The picture library ORLAVE.QPL cannot be read, so the catalogue shows "
                     "nothing but its order form."
                   : "The picture library ORLAVE.QPL is missing or empty: no page can be shown, "
                     "and without it the catalogue shows no written details either.";
    case TextCondition::Missing:
        return "The text file ORLAVE.CAT is missing or empty, so the pages are shown without "
               "their written details.";
    case TextCondition::Short:
        return "The text file ORLAVE.CAT has " + std::to_string(files.textLines) +
               " whole lines of 73 bytes but needs at least " + std::to_string(state.minimumLines) +
               ", so the pages are shown without their written details.";
    case TextCondition::Unreadable:
        return "The text file ORLAVE.CAT cannot be read, so the catalogue shows nothing but its "
               "order form.";
    case TextCondition::OpensButUnreadable:
        return "The text file ORLAVE.CAT opens but cannot be read, so the pages are shown "
               "without their written details (the catalogue stops with \"Device I/O error\" "
               "when it shows them).";
    }
    return {};
}

void WriteIntroduction(std::ostringstream &html, const DataFiles &files) {
    html << "<section id=\"introduction\">\n<h2>Introduction</h2>\n";
    if (files.text != TextCondition::Usable) {
        html << "<p class=\"problem\">No introduction: see the notice at the top.</p>\n"
             << "</section>\n";
        return;
    }
    html << "<pre class=\"screen\">";
    for (const BannerLine &line : kIntroductionBanner)
        html << CodePage437ToHtml(line.text) << '\n';
    html << '\n' << DetailLines(files.textBytes, 1) << "</pre>\n</section>\n";
}

void WriteItems(std::ostringstream &html, const DataFiles &files, int16_t page) {
    if (files.text != TextCondition::Usable) {
        html << "<p class=\"problem\">No written details: see the notice at the top.</p>\n";
        return;
    }
    html << "<div class=\"items\">\n";
    for (int16_t item = 1; item <= kItemsPerPage; ++item) {
        const int32_t first = ItemRecordNumber(page, item) + 1;
        html << "<div class=\"item\" id=\"" << PageName(page) << "-item" << item << "\">\n"
             << "<h3>Item " << item << "</h3>\n<pre class=\"screen\">"
             << DetailLines(files.textBytes, first) << "</pre>\n</div>\n";
    }
    html << "</div>\n";
}

void WriteOrderForm(std::ostringstream &html) {
    html << "<section id=\"order-form\">\n<h2>Order form</h2>\n<pre class=\"screen\">";
    for (const std::string_view line : kOrderForm)
        html << CodePage437ToHtml(line) << '\n';
    html << "</pre>\n</section>\n";
}

// A file of the page could not be written: the export has failed, whatever it found
// missing before.
ExportResult NotWritten(ExportResult result, const std::string &writeError) {
    result.status = ExportStatus::NotWritten;
    result.problems.push_back(writeError);
    return result;
}

bool SameFolder(const fs::path &a, const fs::path &b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

} // namespace

std::string CodePage437ToHtml(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            pc::AppendCodePage437AsUtf8(out, static_cast<uint8_t>(c));
        }
    }
    return out;
}

ExportResult ExportCatalogue(const fs::path &catalogueFolder, const fs::path &outputFolder) {
    ExportResult result;
    std::error_code error;
    if (fs::exists(outputFolder, error) && SameFolder(outputFolder, catalogueFolder)) {
        result.status = ExportStatus::NotWritten;
        result.problems.push_back("the web page needs a folder of its own, not the catalogue "
                                  "folder " +
                                  catalogueFolder.string());
        return result;
    }
    // Only a new or empty folder, or one that holds an earlier export: its files are what
    // the export replaces and removes, and nothing else there.
    host::Result<ExportOutput> opened = ExportOutput::Open(outputFolder);
    if (!opened)
        return NotWritten(std::move(result), opened.Error());
    ExportOutput &output = *opened;

    // Everything is read, drawn and written to temporary files before anything is renamed
    // into place: a failed read, like a failed write, leaves an earlier export as it was.
    const ViewerState viewerState;
    const host::Result<DataFiles> tested = TestDataFiles(catalogueFolder, viewerState);
    if (!tested)
        return NotWritten(std::move(result), tested.Error());
    const DataFiles &files = *tested;
    const std::string notice = TextNotice(files, viewerState);
    if (!notice.empty()) {
        result.status = ExportStatus::Incomplete;
        result.problems.push_back(notice);
    }

    // The library whole, read before its pages are drawn: a read that fails here, or
    // anywhere in it, stops the export, where the library alone would give a page it
    // cannot draw.
    std::optional<std::string> library;
    if (fs::is_regular_file(files.libraryPath, error)) {
        auto read = ReadExportInput(files.libraryPath);
        if (!read)
            return NotWritten(std::move(result), read.Error());
        library = std::move(*read);
    }
    std::optional<DrawnPages> drawn;
    if (files.state != DataFileState::OpenFailed && files.libraryPresent) {
        auto pages = DrawPagesAsTheViewerShowsThem(catalogueFolder, files.libraryPath,
                                                   viewerState.lastCataloguePage);
        if (!pages)
            return NotWritten(std::move(result), pages.Error());
        drawn = std::move(*pages);
        if (!drawn->opened) {
            result.status = ExportStatus::Incomplete;
            result.problems.push_back(
                "the picture library ORLAVE.QPL cannot be opened: no page is drawn");
        }
    }

    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>Orlave Microscopes &amp; Equipment: catalogue</title>\n<style>" << kStyle
         << "</style>\n</head>\n<body>\n<h1>Orlave Microscopes &amp; Equipment</h1>\n";
    html << "<nav>";
    if (files.state != DataFileState::OpenFailed) {
        html << "<a href=\"#cover\">Cover</a><a href=\"#introduction\">Introduction</a>";
        for (int16_t page = 1; page <= viewerState.lastCataloguePage; ++page)
            html << "<a href=\"#" << PageName(page) << "\">Page " << page << "</a>";
    }
    html << "<a href=\"#order-form\">Order form</a>";
    // The player: the catalogue itself, run in the browser.
    if (const std::optional<fs::path> player = FindWebPlayer()) {
        const auto exported = ExportWebPlayer(*player, {files.libraryPath, library}, files.textPath,
                                              output, result.problems);
        if (!exported)
            return NotWritten(std::move(result), exported.Error());
        if (*exported)
            html << "<a href=\"play.html\">Play the catalogue</a>";
        else
            result.status = ExportStatus::Incomplete;
    } else if (ORLAVE_WEB_PLAYER_BUILT) {
        const host::Result<fs::path> looked = launch::WebPlayerFolder();
        result.problems.push_back(
            (looked ? "no web player in " + looked->string() : looked.Error()) +
            ": play.html is not written (set ORLAVE_WEB_PLAYER to its folder)");
    }
    html << "</nav>\n";
    if (!notice.empty())
        html << "<p class=\"notice\" id=\"notice\">" << CodePage437ToHtml(notice) << "</p>\n";

    if (files.state != DataFileState::OpenFailed) {
        for (int16_t page = 0; page <= viewerState.lastCataloguePage; ++page) {
            const std::string name = PageName(page);
            const bool cover = page == 0;
            html << "<section class=\"page\" id=\"" << (cover ? "cover" : name) << "\">\n<h2>"
                 << (cover ? std::string("Cover") : "Page " + std::to_string(page)) << "</h2>\n";
            const std::optional<std::vector<uint8_t>> *png =
                drawn ? &drawn->pages[static_cast<std::size_t>(page)] : nullptr;
            const std::string imageName = name + ".png";
            if (png && *png) {
                if (const auto added = output.Add(imageName, **png); !added)
                    return NotWritten(std::move(result), added.Error());
                html << "<img class=\"page\" src=\"" << imageName
                     << "\" width=\"640\" height=\"480\" alt=\""
                     << (cover ? std::string("The cover")
                               : "Catalogue page " + std::to_string(page))
                     << "\">\n";
            } else {
                result.status = ExportStatus::Incomplete;
                result.problems.push_back("PROBLEM  OPENING page..." + name);
                html << "<p class=\"problem\">PROBLEM  OPENING page..." << name << "</p>\n";
            }
            if (!cover)
                WriteItems(html, files, page);
            html << "</section>\n";
            if (cover)
                WriteIntroduction(html, files);
        }
    }
    WriteOrderForm(html);
    html << "</body>\n</html>\n";

    // index.html, which refers to all the others, is renamed into place last but for the
    // list of the files; then the earlier export's files that this one no longer has go.
    host::Result<void> written = output.Add("index.html", html.str());
    if (written)
        written = output.Commit();
    if (!written)
        return NotWritten(std::move(result), written.Error());
    return result;
}

} // namespace viewer
