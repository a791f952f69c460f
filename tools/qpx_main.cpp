// qpx: makes, inspects and renders QPX pictures and QPL picture libraries. info, render,
// extract and encode --verify go through the picture library itself, on an emulated
// adapter, so what qpx shows is what the catalogue would draw.
//
// Exit status: 0 success; 1 the library reported a failure (render, extract) or a picture
// did not verify; 2 anything else (bad arguments, unreadable input, output in the way).
#include "display/png_file.h"
#include "tools/qpl_packer.h"
#include "tools/qpx_colour_map.h"
#include "tools/qpx_encoder.h"
#include "tools/qpx_format.h"
#include "tools/qpx_io.h"
#include "tools/qpx_render.h"
#include "version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitLibraryFailure = 1;
constexpr int kExitError = 2;

// Gives the status back so that a command can report and leave in one statement, as in return
// Fail(error). Messages go to standard error and do not mix with a PNG, a picture or JSON on
// standard output.
int Fail(const std::string &message, int status = kExitError) {
    std::cerr << "qpx: " << message << "\n";
    return status;
}

// "X,Y" with whole numbers (negative allowed).
bool ParsePoint(const std::string &text, int &x, int &y) {
    // The split is at the first comma, so "1,2,3" leaves "2,3" for the second number and is
    // refused below.
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    // stoi stops quietly at the first character that is not part of a number, so used is compared
    // with the whole length: "3x" uses 1 of 2 characters and fails. It throws for text without a
    // number and for one too large for an int; both become false. x may already be changed when
    // false is returned.
    try {
        size_t used = 0;
        const std::string a = text.substr(0, comma), b = text.substr(comma + 1);
        x = std::stoi(a, &used);
        if (used != a.size())
            return false;
        y = std::stoi(b, &used);
        return used == b.size();
    } catch (const std::exception &) {
        return false;
    }
}

// Checked before a number goes to the library, whose calls take 16 bits: 32768 would otherwise
// turn into -32768.
bool FitsInt16(int v) {
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

// tail must be in upper case, since only the characters of text are raised. It is compared without
// a dot.
bool EndsWithNoCase(const std::string &text, std::string_view tail) {
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[text.size() - tail.size() + i])) !=
            tail[i])
            return false;
    return true;
}

std::string Hex(int v) {
    // The mask keeps the result at two digits and an h, as in "0Fh", which fits the buffer with
    // its closing NUL.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02Xh", v & 0xFF);
    return buffer;
}

// A name from a file as it may be shown on a terminal: bytes outside printable ASCII as '?'.
std::string Printable(const std::string &s) {
    std::string out = s;
    // The reference changes out in place. Each bad byte becomes one '?', so the length stays the
    // same and table columns keep their width.
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return out;
}

std::string JsonString(const std::string &s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A file that the library can open by name: the given one, or for "-" standard input
// copied into `temp` under a name with the extension the library asks for.
std::optional<fs::path> LibraryInputPath(const std::string &path, tools::TempFolder &temp,
                                         bool library, std::string &error) {
    // A named file is passed on as it is, without a check that it exists; opening it later tells.
    // The folder's validity therefore matters only for standard input.
    if (path != "-")
        return fs::path(path);
    const auto bytes = tools::ReadInput("-", error);
    if (!bytes)
        return std::nullopt;
    if (!temp.Valid()) {
        error = "cannot make a temporary folder";
        return std::nullopt;
    }
    const fs::path file = temp.Path() / (library ? "STDIN.QPL" : "STDIN.QPX");
    // Overwriting is allowed because the folder belongs to this run. The returned path lasts only
    // as long as temp, so the caller must keep temp until it has finished with the file.
    if (!tools::WriteOutput(file.string(), *bytes, true, error))
        return std::nullopt;
    return file;
}

// ---- info --------------------------------------------------------------------------------

std::string KindText(const picture::QpxHeader &h) {
    return h.PackedPixels() ? "pixel-addressed (packed pixels)" : "byte-addressed";
}

void PrintPicture(std::ostream &out, const tools::PictureReport &r) {
    const auto &h = r.header;
    // Both corners belong to the rectangle, hence the + 1: columns 0 to 319 are 320 wide. int{...}
    // makes the one-byte fields print as numbers instead of characters. The parcel count is shown
    // as the header gives it, even when it is more than the table can hold.
    out << "kind        " << KindText(h) << "\n"
        << "infoByte    " << int{h.infoByte} << "\n"
        << "rectangle   " << h.left << "," << h.top << " to " << h.right << "," << h.bottom << " ("
        << (h.right - h.left + 1) << " x " << (h.bottom - h.top + 1) << ")\n"
        << "startOffset " << h.startOffset << "\n"
        << "firstMask   " << Hex(h.firstMask) << "\n"
        << "lastMask    " << Hex(h.lastMask) << "\n"
        << "rowLength   " << h.rowLength << "\n"
        << "parcels     " << (int{h.lastParcel} + 1) << "\n";
    // The rows stop at the table's end: a damaged lastParcel of 12 is shown as 13 parcels above
    // but lists ten here.
    for (int k = 0; k <= tools::LastParcelInTable(h); ++k)
        out << "  parcel " << k << "    " << h.parcelTable[k].rowCount << " rows, "
            << h.parcelTable[k].byteCount << " bytes\n";
    out << "palette     " << (r.paletteBlock ? "palette block (785 bytes)" : "none") << "\n"
        << "size        " << tools::TotalBytes(h) << " bytes\n";
}

std::string PictureJson(const tools::PictureReport &r) {
    const auto &h = r.header;
    std::ostringstream o;
    // One object on one line, without a line end, so that it can stand alone or be placed inside
    // the library's listing as "header". Bytes pass through int{...} here too, or the stream would
    // write raw characters into the JSON.
    o << "{\"kind\":\"" << (h.PackedPixels() ? "packed" : "byte")
      << "\",\"infoByte\":" << int{h.infoByte} << ",\"left\":" << h.left << ",\"top\":" << h.top
      << ",\"right\":" << h.right << ",\"bottom\":" << h.bottom
      << ",\"startOffset\":" << h.startOffset << ",\"firstMask\":" << int{h.firstMask}
      << ",\"lastMask\":" << int{h.lastMask} << ",\"rowLength\":" << h.rowLength
      << ",\"lastParcel\":" << int{h.lastParcel} << ",\"parcels\":[";
    // The comma goes before each element but the first, so the list has none at its end.
    // "lastParcel" keeps the header's own value while this array stops at the table's end, so the
    // two can disagree for a damaged header.
    for (int k = 0; k <= tools::LastParcelInTable(h); ++k)
        o << (k ? "," : "") << "{\"rowCount\":" << h.parcelTable[k].rowCount
          << ",\"byteCount\":" << h.parcelTable[k].byteCount << "}";
    o << "],\"hasPalette\":" << (r.paletteBlock ? "true" : "false");
    if (r.paletteBlock) {
        // The key is left out when there is no palette block, so a reader should look at
        // "hasPalette" first.
        o << ",\"paletteRegisters\":[";
        const auto &registers = r.paletteBlock->paletteRegisters;
        for (size_t i = 0; i < registers.size(); ++i)
            o << (i ? "," : "") << int{registers[i]};
        o << "]";
    }
    o << ",\"size\":" << tools::TotalBytes(h) << "}";
    return o.str();
}

// Shows a single picture when a name is given or the file is not a library, and the directory
// otherwise. The kind is told by the .QPL ending, not by content, except for standard input
// without a name, which is copied to a file with a fitting name and handed to this same function
// again.
int RunInfo(const std::string &file, const std::optional<std::string> &name, bool json) {
    tools::TempFolder temp;
    std::string error;
    bool library = name.has_value() || EndsWithNoCase(file, "QPL");
    if (file == "-" && !name) {
        // Standard input has no name to tell by: a picture begins with its mark.
        const auto bytes = tools::ReadInput("-", error);
        if (!bytes)
            return Fail(error);
        // Anything that does not begin with the three letters is taken for a library, an empty
        // input included; the library's reader then reports what is wrong with it.
        library =
            !(bytes->size() >= 3 && (*bytes)[0] == 'Q' && (*bytes)[1] == 'P' && (*bytes)[2] == 'X');
        const fs::path copy = temp.Path() / (library ? "STDIN.QPL" : "STDIN.QPX");
        // Validity is tested first: without a folder, copy would be a bare file name in the
        // current folder. In that case error is still empty, which is how the message below tells
        // the two failures apart.
        if (!temp.Valid() || !tools::WriteOutput(copy.string(), *bytes, true, error))
            return Fail(error.empty() ? "cannot make a temporary folder" : error);
        // The copy has a real name, so this goes one level deep. temp in this call outlives the
        // inner one and keeps the file in place until it has been shown.
        return RunInfo(copy.string(), name, json);
    }
    const auto path = LibraryInputPath(file, temp, library, error);
    if (!path)
        return Fail(error);

    if (name || !library) {
        const auto report = name ? tools::ReportLibraryPicture(*path, *name, error)
                                 : tools::ReportPictureFile(*path, error);
        if (!report)
            return Fail(error, kExitLibraryFailure);
        if (json)
            std::cout << PictureJson(*report) << "\n";
        else
            PrintPicture(std::cout, *report);
        // A picture file that ends before its last parcel is shown only in part.
        std::error_code ec;
        // For a picture inside a library the file's size says nothing about that picture, so the
        // comparison is made for picture files alone. A failed size query also skips the warning.
        const uintmax_t fileBytes = name ? 0 : fs::file_size(*path, ec);
        // The header could be read, so this is a warning and the status stays 0. It goes to
        // standard error and leaves JSON on standard output whole.
        if (!name && !ec && fileBytes < tools::TotalBytes(report->header))
            std::cerr << "qpx: warning: the file holds " << fileBytes << " of the "
                      << tools::TotalBytes(report->header)
                      << " bytes its header describes; drawing it will fail\n";
        return kExitOk;
    }

    // From here on the file is a library and no name was given.
    const auto report = tools::ReportLibrary(*path, error);
    if (!report)
        return Fail(error, kExitLibraryFailure);
    if (json) {
        std::cout << "{\"entryCount\":" << report->entryCount << ",\"pictures\":[";
        for (size_t k = 0; k < report->entries.size(); ++k) {
            const auto &e = report->entries[k];
            std::cout << (k ? "," : "") << "{\"name\":" << JsonString(e.name)
                      << ",\"offset\":" << e.offset;
            // An entry has either its picture's header or a problem text, so a reader can tell a
            // bad entry by the "problem" key. One bad entry does not stop the listing.
            if (e.picture)
                std::cout << ",\"size\":" << tools::TotalBytes(e.picture->header)
                          << ",\"header\":" << PictureJson(*e.picture);
            else
                std::cout << ",\"problem\":" << JsonString(e.problem);
            std::cout << "}";
        }
        std::cout << "]}\n";
        return kExitOk;
    }
    std::cout << "library with " << report->entryCount << " pictures\n";
    std::cout << "name      offset      size  kind\n";
    for (const auto &e : report->entries) {
        char line[96];
        // The name goes through Printable because its bytes come from the file and could otherwise
        // control the terminal. JSON needs no such step, as JsonString escapes the same bytes.
        std::snprintf(line, sizeof line, "%-8s %7u", Printable(e.name).c_str(), e.offset);
        std::cout << line;
        if (e.picture) {
            // The cast fits the value to %llu, since uint64_t is a different type on some
            // platforms.
            std::snprintf(line, sizeof line, " %9llu  ",
                          static_cast<unsigned long long>(tools::TotalBytes(e.picture->header)));
            std::cout << line << (e.picture->header.PackedPixels() ? "packed" : "byte") << "\n";
        } else {
            std::cout << "         -  (" << e.problem << ")\n";
        }
    }
    return kExitOk;
}

// ---- render ------------------------------------------------------------------------------

std::vector<uint8_t> PngOfScreen(const display::VideoAdapter &adapter, bool rgb) {
    // RGB pixels hold the colours as the screen shows them; the indexed form keeps the raw pixel
    // values. Tests that compare pixel values need the second, as two values may share one colour.
    if (rgb) {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        display::RenderRgb(adapter, pixels, width, height);
        return display::EncodeRgbPng(width, height, pixels);
    }
    return display::EncodeIndexedPng(display::CaptureIndexedFrame(adapter));
}

// The defaults here are what a command line without the option gets, since the parser writes to a
// field when its option is present. An empty name means a picture file, and an empty at means the
// home position.
struct RenderArgs {
    std::string file;
    std::string name;
    int mode = 12;
    std::string at;
    int page = 0;
    int fill = 0;
    bool loadPalette = false;
    bool indexed = false;
    bool rgb = false;
    std::string out;
    bool force = false;
};

int RunRender(const RenderArgs &a) {
    std::string error;
    // An output in the way is found before any input is read or drawn. WriteOutput checks again at
    // the end.
    if (!tools::CheckWritable(a.out, a.force, error))
        return Fail(error);
    tools::RenderRequest request;
    tools::TempFolder temp;
    const bool library = !a.name.empty();
    const auto path = LibraryInputPath(a.file, temp, library, error);
    if (!path)
        return Fail(error);
    request.file = *path;
    if (library)
        request.name = a.name;
    request.mode = a.mode;
    // placed stays as the request has it when --at is missing, so "0,0" given by the user remains
    // different from no position at all.
    if (!a.at.empty()) {
        if (!ParsePoint(a.at, request.x, request.y))
            return Fail("--at wants X,Y (two whole numbers), not \"" + a.at + "\"");
        // ParsePoint accepts any int, so the narrower range is checked here: "40000,0" is refused,
        // not wrapped to -25536.
        if (!FitsInt16(request.x) || !FitsInt16(request.y))
            return Fail("--at takes 16-bit numbers, -32768 to 32767, as the library does");
        request.placed = true;
    }
    if (!FitsInt16(a.page))
        return Fail("--page takes a 16-bit number, -32768 to 32767, as the library does");
    request.page = a.page;
    request.fill = a.fill;
    request.loadPalette = a.loadPalette;
    const tools::RenderOutcome outcome = tools::RenderPicture(request);
    // Without an adapter there is no screen to save, and the failure counts as an error of the
    // request, status 2. With one, the screen is written first and a failed drawing is reported
    // afterwards.
    if (!outcome.adapter)
        return Fail(outcome.failure);
    const auto png = PngOfScreen(*outcome.adapter, a.rgb);
    if (!tools::WriteOutput(a.out, png, a.force, error))
        return Fail(error);
    // Comes after the write on purpose: the PNG then shows how far the drawing got, while status 1
    // still tells a script that it failed.
    if (!outcome.drawn)
        return Fail(outcome.failure, kExitLibraryFailure);
    return kExitOk;
}

// ---- encode ------------------------------------------------------------------------------

struct EncodeArgs {
    std::string in;
    std::string out;
    int mode = 12;
    bool packed = false;
    std::string home;
    bool grey = false;
    bool palette = false;
    bool dither = false;
    bool verify = false;
    bool force = false;
    // The largest parcel the encoder may make. By default it fills the library's parcel buffer.
    size_t parcelBytes = picture::kParcelBufferBytes;
};

// Draws the new picture through the library twice, over a screen of the lowest and of the
// highest pixel value, and compares every pixel of the screen with what was intended.
bool VerifyPicture(const std::vector<uint8_t> &bytes, const tools::MappedImage &m,
                   const tools::EncodeOptions &o, std::string &error) {
    // Works on the bytes in memory, through a file of its own, so it can run before the output
    // exists and also when the output is "-". The mode must be one that ScreenGeometryOfMode
    // knows.
    tools::TempFolder temp;
    if (!temp.Valid()) {
        error = "cannot make a temporary folder for --verify";
        return false;
    }
    const fs::path file = temp.Path() / "VERIFY.QPX";
    if (!tools::WriteOutput(file.string(), bytes, true, error))
        return false;
    const auto g = tools::ScreenGeometryOfMode(o.mode);
    // Two backgrounds are needed because one can hide a missing pixel. With 16 colours the fills
    // are 0 and 15: a pixel meant to be 0 that is never drawn looks right over 0, but shows as 15
    // in the second pass.
    for (const int fill : {0, g->colours - 1}) {
        tools::RenderRequest request;
        request.file = file;
        request.mode = o.mode;
        request.fill = fill;
        // A picture with a palette block is drawn with the block loaded, so that path of the
        // library is exercised too.
        request.loadPalette = m.paletteBlock.has_value();
        const auto outcome = tools::RenderPicture(request);
        if (!outcome.drawn) {
            error = "the library did not draw the picture: " + outcome.failure;
            return false;
        }
        const auto frame = display::CaptureIndexedFrame(*outcome.adapter);
        std::string why;
        // The fill goes along because the comparison covers the whole screen: outside the
        // picture's rectangle the background must be unchanged. The picture is expected at its
        // home position, as the request gives no other.
        if (!tools::CompareScreen(frame, m.picture.pixels, m.picture.width, m.picture.height,
                                  o.homeX, o.homeY, fill, why)) {
            error = "verify failed: " + why;
            return false;
        }
    }
    return true;
}

// The image passes through four steps: DecodePng, MapImage to raw pixel values, EncodePicture to
// bytes, and the optional check. Each takes the result of the one before, and the output is
// written only when all have succeeded.
int RunEncode(const EncodeArgs &a) {
    std::string error;
    if (!tools::CheckWritable(a.out, a.force, error))
        return Fail(error);
    const auto bytes = tools::ReadInput(a.in, error);
    if (!bytes)
        return Fail(error);
    const auto image = display::DecodePng(*bytes, error);
    if (!image)
        return Fail((a.in == "-" ? std::string("standard input") : a.in) +
                    " is not a PNG image qpx can read: " + error);
    tools::ColourOptions colours;
    colours.mode = a.mode;
    colours.grey = a.grey;
    colours.palette = a.palette;
    colours.dither = a.dither;
    const auto mapped = tools::MapImage(*image, colours, error);
    if (!mapped)
        return Fail(error);
    tools::EncodeOptions options;
    options.mode = a.mode;
    options.packedPixels = a.packed;
    // The block comes from the mapping and not from the flag, so the stored colours are the ones
    // the pixel values were chosen for.
    options.paletteBlock = mapped->paletteBlock;
    options.parcelBytes = a.parcelBytes;
    // Without --home the options keep their own starting values. The message quotes the text
    // because stray characters are the likely reason for a refusal.
    if (!a.home.empty() && !ParsePoint(a.home, options.homeX, options.homeY))
        return Fail("--home wants X,Y (two whole numbers), not \"" + a.home + "\"");
    const auto picture = tools::EncodePicture(mapped->picture, options, error);
    if (!picture)
        return Fail(error);
    // Must stay ahead of the write: a picture that fails leaves the output path untouched, and an
    // older file there survives even with --force.
    if (a.verify && !VerifyPicture(*picture, *mapped, options, error))
        return Fail(error, kExitLibraryFailure);
    if (!tools::WriteOutput(a.out, *picture, a.force, error))
        return Fail(error);
    return kExitOk;
}

// ---- pack --------------------------------------------------------------------------------

int RunPack(const std::string &out, const std::vector<std::string> &items, bool force) {
    std::string error;
    if (!tools::CheckWritable(out, force, error))
        return Fail(error);
    std::vector<tools::LibraryPicture> pictures;
    for (const auto &item : items) {
        // The first '=' ends the name, so a file name may hold more of them: "A=b=c.qpx" is
        // picture A from b=c.qpx.
        const auto equals = item.find('=');
        if (equals == std::string::npos)
            return Fail("\"" + item + "\" is not NAME=FILE.qpx");
        tools::LibraryPicture p;
        p.name = item.substr(0, equals);
        const auto bytes = tools::ReadInput(item.substr(equals + 1), error);
        if (!bytes)
            return Fail(error);
        p.bytes = *bytes;
        pictures.push_back(std::move(p));
    }
    const auto library = tools::PackLibrary(pictures, error);
    if (!library)
        return Fail(error);
    if (!tools::WriteOutput(out, *library, force, error))
        return Fail(error);
    return kExitOk;
}

// ---- extract -----------------------------------------------------------------------------

// A host file name for a picture name: the characters a file name may safely hold kept,
// every other one written as '_'.
std::string FileNameOfPicture(const std::string &name) {
    std::string out;
    // The loop variable is unsigned because isalnum is undefined for negative values. '.' and '/'
    // become '_' as well, so a stored name cannot lead out of the chosen folder: "../X" gives
    // "___X".
    for (const unsigned char c : name)
        out += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    return out.empty() ? "_" : out;
}

// Draws each picture by its name through the library and saves the screen. Trouble with one
// picture is reported, counted once and passed over; trouble with the library, the folder or the
// adapter ends the run.
int RunExtract(const std::string &file, const std::string &dir, int mode, bool force) {
    std::string error;
    tools::TempFolder temp;
    // true makes the copy of standard input end in .QPL, since only a library can be extracted.
    const auto path = LibraryInputPath(file, temp, true, error);
    if (!path)
        return Fail(error);
    const auto report = tools::ReportLibrary(*path, error);
    if (!report)
        return Fail(error, kExitLibraryFailure);
    std::error_code ec;
    // A folder that is already there is no error.
    fs::create_directories(dir, ec);
    if (ec)
        return Fail("cannot make " + dir + ": " + ec.message());
    int failures = 0;
    for (const auto &e : report->entries) {
        // Drawing asks the library for a picture by name, so an entry that cannot be reached that
        // way is skipped with the reason from the report.
        if (!e.reachable) {
            std::cerr << "qpx: " << (e.name.empty() ? "(blank name)" : Printable(e.name))
                      << ": skipped, " << e.problem << "\n";
            ++failures;
            continue;
        }
        const std::string out = (fs::path(dir) / (FileNameOfPicture(e.name) + ".png")).string();
        // Checked before drawing, so a file in the way costs no rendering. error is overwritten by
        // each failure and holds the reason for this picture.
        if (!tools::CheckWritable(out, force, error)) {
            std::cerr << "qpx: " << Printable(e.name) << ": " << error << "\n";
            ++failures;
            continue;
        }
        tools::RenderRequest request;
        request.file = *path;
        request.name = e.name;
        request.mode = mode;
        const auto outcome = tools::RenderPicture(request);
        // Unlike the failures around it, this one leaves at once with status 2; the pictures
        // already written stay.
        if (!outcome.adapter) {
            return Fail(outcome.failure);
        }
        // Comes before the test of drawn, so a picture that fails halfway still leaves a PNG of
        // what was drawn. The continue below keeps one picture from being counted twice.
        if (!tools::WriteOutput(out, PngOfScreen(*outcome.adapter, false), force, error)) {
            std::cerr << "qpx: " << Printable(e.name) << ": " << error << "\n";
            ++failures;
            continue;
        }
        if (!outcome.drawn) {
            std::cerr << "qpx: " << Printable(e.name) << ": " << outcome.failure << "\n";
            ++failures;
        }
    }
    // One failure is enough for status 1. With 2 bad entries in a library of 5 the message is "2
    // of 5 pictures failed".
    if (failures)
        return Fail(std::to_string(failures) + " of " + std::to_string(report->entries.size()) +
                        " pictures failed",
                    kExitLibraryFailure);
    return kExitOk;
}

std::string ModeHelp() {
    return std::string("screen mode in the library's numbering: ") + tools::KnownModesText();
}

} // namespace

// Declares the commands, parses the arguments and runs the one command that was named. The parser
// keeps references to the variables declared beside each command and fills them during parse, so
// they must live in this function and be read only afterwards.
int main(int argc, char **argv) {
    CLI::App app{"qpx: make, inspect and render QPX pictures and QPL picture libraries"};
    app.set_version_flag("--version", std::string("qpx ") + ORLAVE_VERSION);
    // Exactly one command must be given; a bare call is a parse error and ends with status 2.
    app.require_subcommand(1);
    app.footer("Exit status: 0 success, 1 the picture library reported a failure, 2 any other "
               "error. '-' stands for standard input or output.");

    // info
    std::string infoFile, infoName;
    bool infoJson = false;
    auto *info = app.add_subcommand(
        "info", "A library's directory, or one picture's header as the library reads it");
    info->add_option("FILE", infoFile, "picture (.qpx) or library (.qpl) file, or -")->required();
    info->add_option("NAME", infoName, "a picture of the library: show its header");
    info->add_flag("--json", infoJson, "write JSON instead of text");

    // render
    RenderArgs r;
    auto *render = app.add_subcommand(
        "render", "Show a picture through the picture library and write the screen as a PNG");
    render->add_option("FILE", r.file, "picture file, or with NAME a library file, or -")
        ->required();
    render->add_option("NAME", r.name, "the picture's name in the library");
    render->add_option("--mode", r.mode, ModeHelp() + " (default 12)");
    render->add_option("--at", r.at, "X,Y passed to the show call (default: the home position)");
    render->add_option("--page", r.page, "video page to draw to; the PNG shows that page");
    render->add_option("--fill", r.fill, "raw pixel value of the whole screen before drawing");
    render->add_flag("--load-palette", r.loadPalette, "load the picture's palette block");
    auto *indexed =
        render->add_flag("--indexed", r.indexed, "indexed PNG of raw pixel values (the default)");
    auto *rgb = render->add_flag("--rgb", r.rgb, "true-colour PNG of what the screen shows");
    // Giving both flags is a parse error. With neither, rgb stays false and the PNG is indexed.
    indexed->excludes(rgb);
    render->add_option("-o,--output", r.out, "the PNG to write, or -")->required();
    render->add_flag("--force", r.force, "overwrite an existing output file");

    // encode
    EncodeArgs e;
    auto *encode = app.add_subcommand("encode", "Make a picture for a screen mode from a PNG");
    encode->add_option("IN", e.in, "PNG image, or -")->required();
    encode->add_option("-o,--output", e.out, "the picture to write, or -")->required();
    encode->add_option("--mode", e.mode, ModeHelp() + " (default 12)");
    encode->add_flag("--packed", e.packed,
                     "pixel-addressed picture (4-bit pixels) for modes 7, 8, 9 and 12");
    encode->add_option("--home", e.home, "X,Y of the picture's home position (default 0,0)");
    encode->add_flag("--grey", e.grey, "map to the catalogue's 16 grey levels");
    encode->add_flag("--palette", e.palette,
                     "store a palette block of the image's best 16 or 256 colours "
                     "(with --grey: of the grey levels)");
    encode->add_flag("--dither", e.dither, "error diffusion instead of the nearest colour");
    encode->add_flag("--verify", e.verify,
                     "draw the result through the library and fail unless every pixel is right");
    encode->add_option("--parcel-bytes", e.parcelBytes,
                       "largest parcel to make, 4 to 32768 (default 32768)");
    encode->add_flag("--force", e.force, "overwrite an existing output file");

    // pack
    std::string packOut;
    std::vector<std::string> packItems;
    bool packForce = false;
    auto *pack = app.add_subcommand("pack", "Make a library of up to 50 pictures");
    pack->add_option("OUT", packOut, "the library to write (.qpl), or -")->required();
    // A vector takes every remaining argument, so the output has to come first. Splitting at '='
    // is left to RunPack.
    pack->add_option("NAME=FILE", packItems,
                     "a picture and its name: 1 to 8 characters, stored in upper case")
        ->required();
    pack->add_flag("--force", packForce, "overwrite an existing output file");

    // extract
    std::string extractFile, extractDir = ".";
    int extractMode = 12;
    bool extractForce = false;
    auto *extract = app.add_subcommand(
        "extract", "Render every picture of a library to NAME.png; goes on after a failure");
    extract->add_option("LIB", extractFile, "library file (.qpl), or -")->required();
    extract->add_option("-d,--directory", extractDir, "folder for the PNG files (default .)");
    extract->add_option("--mode", extractMode, ModeHelp() + " (default 12)");
    extract->add_flag("--force", extractForce, "overwrite existing PNG files");

    // A first word that is no command gets a message that lists the commands. Words starting with
    // '-' are left to the parser, so that --help and --version work.
    if (argc >= 2 && argv[1][0] != '-') {
        const std::string first = argv[1];
        // The empty filter asks for all declared commands; the call without an argument would give
        // those already parsed, and nothing is parsed yet.
        const auto &commands = app.get_subcommands({});
        if (std::none_of(commands.begin(), commands.end(),
                         [&](const CLI::App *c) { return c->get_name() == first; }))
            return Fail("unknown command \"" + first +
                        "\"; the commands are info, render, encode, pack and extract");
    }
    // The parser reports help and version requests as exceptions too. They derive from ParseError,
    // so their handlers must come first; app.exit prints the text and gives 0. Other parse errors
    // go through Fail, which replaces the parser's own exit codes with 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &err) {
        return app.exit(err);
    } catch (const CLI::CallForAllHelp &err) {
        return app.exit(err);
    } catch (const CLI::CallForVersion &err) {
        return app.exit(err);
    } catch (const CLI::ParseError &err) {
        return Fail(err.what());
    }

    try {
        // An empty NAME counts as none, so the whole library is listed.
        if (info->parsed())
            return RunInfo(infoFile, infoName.empty() ? std::nullopt : std::optional(infoName),
                           infoJson);
        if (render->parsed())
            return RunRender(r);
        if (encode->parsed())
            return RunEncode(e);
        if (pack->parsed())
            return RunPack(packOut, packItems, packForce);
        if (extract->parsed())
            return RunExtract(extractFile, extractDir, extractMode, extractForce);
    } catch (const std::exception &ex) {
        return Fail(ex.what());
    }
    return kExitError;
}
