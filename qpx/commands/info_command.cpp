// qpx info: a library's directory, or one picture's header, as the picture library reads them.
#include "qpx/commands/command.h"
#include "qpx/json_writer.h"
#include "qpx/name_text.h"
#include "qpx/qpx_format.h"
#include "qpx/qpx_input.h"
#include "qpx/qpx_render.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Reports on one picture's header or on a whole library's directory, as text or as JSON. The
// subcommand's callback passes the parsed arguments to RunInfo, which prepares the input and then
// picks one of two paths: a single picture through ReportPicture, or the directory through the
// library printers. On both paths the report is fetched first and printed only if that succeeded,
// so the printers can take a complete report for granted. Results go to standard output, while the
// warning about a short file goes to standard error and leaves JSON output parseable.
struct InfoArgs {
    std::string file;
    std::string name;
    bool json = false;
};

// The mask keeps the value to two digits, so the text is three characters and fits the buffer: 15
// gives "0Fh".
std::string Hex(int v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02Xh", v & 0xFF);
    return buffer;
}

std::string KindText(const picture::QpxHeader &h) {
    return h.PackedPixels() ? "pixel-addressed (packed pixels)" : "byte-addressed";
}

std::string ModeText(const picture::QpxHeader &h) {
    if (const auto mode = RecordedMode(h)) {
        // The geometry is dereferenced without a test, so every mode that RecordedMode can return
        // must be one that ScreenGeometryOfMode knows.
        if (ScreenGeometryOfMode(*mode)->drawMethod == picture::DrawMethod::Hercules)
            return "made for mode " + std::to_string(*mode) +
                   ", where the picture library draws nothing: it has no writer for Hercules "
                   "graphics";
        return "made for mode " + std::to_string(*mode) + ": render and extract draw it there";
    }
    return "no mode recorded: render and extract draw it in mode " + std::to_string(kDefaultMode);
}

void PrintPicture(std::ostream &out, const PictureReport &r) {
    const auto &h = r.header;
    // The rectangle's edges are inclusive, hence the + 1: left 0 and right 319 print as 320 wide.
    // lastParcel is an index counted from zero, so a value of 0 prints as 1 parcel.
    out << "kind        " << KindText(h) << "\n"
        << "infoByte    " << int{h.infoByte} << " (" << ModeText(h) << ")\n"
        << "rectangle   " << h.left << "," << h.top << " to " << h.right << "," << h.bottom << " ("
        << (h.right - h.left + 1) << " x " << (h.bottom - h.top + 1) << ")\n"
        << "startOffset " << h.startOffset << "\n"
        << "firstMask   " << Hex(h.firstMask) << "\n"
        << "lastMask    " << Hex(h.lastMask) << "\n"
        << "rowLength   " << h.rowLength << "\n"
        << "parcels     " << (int{h.lastParcel} + 1) << "\n";
    // The bound is LastParcelInTable and not lastParcel itself, so the table is read only at the
    // indices that function allows. It is inclusive: a result of 2 lists parcels 0, 1 and 2.
    for (int k = 0; k <= LastParcelInTable(h); ++k)
        out << "  parcel " << k << "    " << h.parcelTable[k].rowCount << " rows, "
            << h.parcelTable[k].byteCount << " bytes\n";
    out << "palette     " << (r.paletteBlock ? "palette block (785 bytes)" : "none") << "\n"
        << "size        " << TotalBytes(h) << " bytes\n";
}

// `file` says what the picture was found as: "picture" (a picture file) or "library
// picture"; empty inside a library's report.
void WritePictureJson(JsonWriter &json, const PictureReport &r, std::string_view file = {}) {
    const auto &h = r.header;
    json.BeginObject();
    if (!file.empty())
        json.Key("file").String(file);
    // A mode is written whether or not the header records one, so a reader needs modeRecorded to
    // tell the two cases apart. lastParcel is the raw index here, where the text report prints the
    // count.
    json.Key("kind")
        .String(h.PackedPixels() ? "packed" : "byte")
        .Key("infoByte")
        .Number(h.infoByte)
        .Key("mode")
        .Number(ModeToDraw(r))
        .Key("modeRecorded")
        .Bool(RecordedMode(h).has_value())
        .Key("left")
        .Number(h.left)
        .Key("top")
        .Number(h.top)
        .Key("right")
        .Number(h.right)
        .Key("bottom")
        .Number(h.bottom)
        .Key("startOffset")
        .Number(h.startOffset)
        .Key("firstMask")
        .Number(h.firstMask)
        .Key("lastMask")
        .Number(h.lastMask)
        .Key("rowLength")
        .Number(h.rowLength)
        .Key("lastParcel")
        .Number(h.lastParcel)
        .Key("parcels")
        .BeginArray();
    for (int k = 0; k <= LastParcelInTable(h); ++k)
        json.BeginObject()
            .Key("rowCount")
            .Number(h.parcelTable[k].rowCount)
            .Key("byteCount")
            .Number(h.parcelTable[k].byteCount)
            .EndObject();
    json.EndArray().Key("hasPalette").Bool(r.paletteBlock.has_value());
    // The paletteRegisters key exists only when there is a palette block; hasPalette is written
    // either way, so readers should test that first.
    if (r.paletteBlock) {
        json.Key("paletteRegisters").BeginArray();
        for (const uint8_t value : r.paletteBlock->paletteRegisters)
            json.Number(value);
        json.EndArray();
    }
    // Closes the object opened at the top, which leaves one complete value that can stand alone or
    // follow a key.
    json.Key("size").Number(static_cast<int64_t>(TotalBytes(h))).EndObject();
}

// Builds the whole document in the writer and prints it once at the end.
void PrintLibraryJson(const LibraryReport &report) {
    JsonWriter json;
    json.BeginObject()
        .Key("file")
        .String("library")
        .Key("entryCount")
        .Number(report.entryCount)
        .Key("pictures")
        .BeginArray();
    for (const auto &e : report.entries) {
        // Names in a library are code page 437; JSON is UTF-8.
        json.BeginObject()
            .Key("name")
            .String(LibraryNameAsUtf8(e.name))
            .Key("offset")
            .Number(e.offset);
        // An entry carries either size and header, or problem, never both. One bad entry therefore
        // does not stop the rest of the listing.
        if (e.picture) {
            json.Key("size").Number(static_cast<int64_t>(TotalBytes(e.picture->header)));
            json.Key("header");
            WritePictureJson(json, *e.picture);
        } else {
            json.Key("problem").String(e.problem);
        }
        json.EndObject();
    }
    json.EndArray().EndObject();
    std::cout << json.Text() << "\n";
}

void PrintLibrary(const LibraryReport &report, const std::string &toldBy) {
    std::cout << "library with " << CountOf(report.entryCount, "picture", "pictures") << ", "
              << toldBy << "\n";
    std::cout << "name      offset      size  kind\n";
    for (const auto &e : report.entries) {
        char line[96];
        // The width of 8 pads a short name but does not cut a long one, which pushes its own row
        // to the right; snprintf keeps the row within the buffer. No newline yet, since the
        // branches below finish the row.
        std::snprintf(line, sizeof line, "%-8s %7u", Printable(e.name).c_str(), e.offset);
        std::cout << line;
        if (e.picture) {
            // The buffer can be reused because the first half of the row has already been
            // streamed. The cast makes the argument match %llu whatever type TotalBytes returns.
            std::snprintf(line, sizeof line, " %9llu  ",
                          static_cast<unsigned long long>(TotalBytes(e.picture->header)));
            std::cout << line << (e.picture->header.PackedPixels() ? "packed" : "byte") << "\n";
        } else {
            // Nine spaces and the dash fill the same ten columns as " %9llu", so the dash ends
            // where the sizes end.
            std::cout << "         -  (" << e.problem << ")\n";
        }
    }
}

// How the file was told a picture or a library, as `info` says it.
std::string ToldBy(const PictureInput &input) {
    return HowTold(input.verdict);
}

// A given name selects a picture inside a library; without one the input itself is read as a
// picture file.
int ReportPicture(const PictureInput &input, const std::optional<std::string> &name, bool json) {
    const auto report =
        name ? ReportLibraryPicture(input.path, *name, input.shownName, input.Content())
             : ReportPictureFile(input.path, input.shownName, nullptr, input.Content());
    // The hint is added only when a name was given, the case in which the file was opened as a
    // library without regard to its content.
    if (!report)
        return Fail(report.Error() + (name ? PictureFileHint(input.verdict) : ""),
                    kExitLibraryFailure);
    if (json) {
        JsonWriter writer;
        WritePictureJson(writer, *report, name ? "library picture" : "picture");
        std::cout << writer.Text() << "\n";
    } else {
        if (!name)
            std::cout << "file        picture, " << ToldBy(input) << "\n";
        PrintPicture(std::cout, *report);
    }
    // A picture file that ends before its last parcel is shown only in part.
    const uintmax_t fileBytes = name ? 0 : input.size;
    // Only a warning, and the status stays kExitOk: a file of 3000 bytes whose header describes
    // 5000 still has its header shown in full.
    if (!name && fileBytes < TotalBytes(report->header))
        std::cerr << "qpx: warning: " << input.shownName << " holds " << fileBytes << " of the "
                  << TotalBytes(report->header)
                  << " bytes its header describes; drawing it will fail\n";
    return kExitOk;
}

int RunInfo(const InfoArgs &a) {
    // NAME is optional and its string stays empty when omitted, so empty stands for "not given".
    const std::optional<std::string> name = a.name.empty() ? std::nullopt : std::optional(a.name);
    // With NAME the file is opened as a library, whatever it looks like.
    const auto input = PreparePictureInput(a.file, !name);
    if (!input)
        return Fail(input.Error());
    // A name leads here whatever the verdict; only an unnamed input that was not told a picture
    // goes on to the directory listing.
    if (name || input->verdict.kind == ContentKind::Picture)
        return ReportPicture(*input, name, a.json);

    const auto report = ReportLibrary(input->path, input->shownName, nullptr, input->Content());
    if (!report)
        return Fail(report.Error(), kExitLibraryFailure);
    if (a.json)
        PrintLibraryJson(*report);
    else
        PrintLibrary(*report, ToldBy(*input));
    return kExitOk;
}

} // namespace

Subcommand AddInfoCommand(CLI::App &app) {
    // The options are bound to these fields by reference and filled in when the command line is
    // parsed, after this function has returned. The callback's copy of the shared pointer keeps
    // them alive until then.
    auto args = std::make_shared<InfoArgs>();
    auto *info = app.add_subcommand(
        "info", "A library's directory, or one picture's header as the library reads it");
    info->add_option("FILE", args->file, "picture (.qpx) or library (.qpl) file, or -")->required();
    info->add_option("NAME", args->name, "a picture of the library: show its header");
    info->add_flag("--json", args->json, "write JSON instead of text");
    return {info, [args] { return RunInfo(*args); }};
}

} // namespace qpx
