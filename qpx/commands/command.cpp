/*
 * Supplies what qpx commands are put together from: error messages with exit statuses, checks of
 * arguments and output names, command-line options, and the screen as a PNG. Options take effect
 * in two steps: adding one registers a callback that fills in a variable while the command line is
 * parsed, and only after that may the value be used, as PaletteOption::Apply does for a render
 * request. Bad option values are thrown as CLI::ValidationError during parsing; later failures
 * come back as a status, a false or a host::Result.
 */
#include "qpx/commands/command.h"

#include "capture/screen_png.h"
#include "pc/frame.h"
#include "png/png_file.h"
#include "qpx/qpx_format.h"
#include "qpx/screen_image.h"

#include <cctype>
#include <iostream>
#include <limits>

namespace qpx {

namespace fs = std::filesystem;

int Fail(const std::string &message, int status) {
    std::cerr << "qpx: " << message << "\n";
    return status;
}

// For 2 of 5 the message reads "2 of 5 pictures failed", with `more` straight after it, so `more`
// brings its own space or punctuation.
int FailSome(size_t failed, size_t total, const std::string &more, int status) {
    return Fail(std::to_string(failed) + " of " + CountOf(total, "picture", "pictures") +
                    " failed" + more,
                status);
}

// Only a count of 1 takes the singular; 0 takes the plural.
std::string CountOf(size_t count, const std::string &singular, const std::string &plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// Empty unless the content is surely a picture, not a guess, so a caller can append it to any
// message; it starts with its own space.
std::string PictureFileHint(const ContentVerdict &verdict) {
    if (verdict.kind != ContentKind::Picture || verdict.guess)
        return {};
    return " (it is a picture file, not a library: " + verdict.reason +
           "; give no NAME to show it)";
}

// Use x and y only after true: a failure in the second number comes after x has been set.
bool ParsePoint(const std::string &text, int &x, int &y) {
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    try {
        size_t used = 0;
        const std::string a = text.substr(0, comma), b = text.substr(comma + 1);
        x = std::stoi(a, &used);
        // std::stoi stops at the first character that isn't part of the number, so "3x,4" would
        // pass as 3; here 1 character used out of 2 turns it down. A second comma fails the same
        // way below.
        if (used != a.size())
            return false;
        y = std::stoi(b, &used);
        return used == b.size();
    } catch (const std::exception &) {
        // std::stoi throws when there is no number, as in ",4", and when it doesn't fit an int.
        return false;
    }
}

bool FitsInt16(int v) {
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

// Only `text` is put in upper case, so `upperTail` must already be: ".QPL" matches "a.qpl", but
// ".qpl" would match nothing.
bool EndsWithNoCase(std::string_view text, std::string_view upperTail) {
    if (text.size() < upperTail.size())
        return false;
    // The length test above keeps this subtraction from wrapping below zero.
    const std::string_view tail = text.substr(text.size() - upperTail.size());
    for (size_t i = 0; i < upperTail.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(tail[i])) != upperTail[i])
            return false;
    return true;
}

std::string ModeHelp() {
    return std::string("screen mode in the library's numbering: ") + KnownModesText();
}

// An empty result means the name may be used. With `force` an unsuitable name only draws a
// warning; "-" is accepted without a check.
host::Result<void> CheckPictureOutputName(const std::string &path, bool force) {
    if (path == "-" || LibraryOpensName(path))
        return {};
    const std::string why = path +
                            ": the picture library opens only file names that end in QPX or QPL"
                            " (and hold no backslash)";
    if (!force)
        return host::Result<void>::Failure(why + "; give --force to write it anyway");
    std::cerr << "qpx: warning: " << why << "\n";
    return {};
}

// The callback holds `this` and the flag is bound to a member, so the object must stay in place
// until parsing is done.
void PaletteOption::Add(CLI::App *command) {
    command
        ->add_option_function<std::string>(
            "--palette",
            [this](const std::string &choice) {
                if (choice == "default") {
                    palette_.reset();
                } else if (choice == "grey" || choice == "gray") {
                    palette_ = GreyScreenPalette();
                } else {
                    // The file is read while the options are parsed, so a bad palette is reported
                    // as a bad option before anything is drawn.
                    auto read = ReadPaletteFile(choice);
                    if (!read)
                        throw CLI::ValidationError("--palette", read.Error());
                    palette_ = *read;
                }
            },
            "the screen's colours before drawing: default (the mode's own), grey (the "
            "catalogue's grey palette) or FILE (a palette PNG, or lines of R G B from 0 to "
            "255); a picture's own palette block comes on top")
        ->type_name("default|grey|FILE");
    noPaletteOption_ = command->add_flag(
        "--no-palette", noPalette_,
        "leave the picture's palette block unloaded (palette option 0, as the catalogue shows "
        "its pages)");
}

// Sets both fields whatever they held before. An empty palette_ leaves the mode's own colours.
void PaletteOption::Apply(RenderRequest &request) const {
    request.screenPalette = palette_;
    request.loadPalette = !noPalette_;
}

// Turns the option's marker value into "no mode given", so that it can't be taken for a mode
// number.
std::optional<int> ModeOption(int mode) {
    if (mode == kModeAsRecorded)
        return std::nullopt;
    return mode;
}

std::vector<uint8_t> PngOfScreen(const pc::VideoAdapter &adapter, bool rgb, bool aspect,
                                 png::Compression compression) {
    // The screen as it is: packed row by row as it is scanned, no image held in between.
    if (!aspect)
        return rgb ? capture::EncodeScreenRgbPng(adapter, compression)
                   : capture::EncodeScreenPng(adapter, compression);
    // The 4:3 shape is made from a whole image, so here the screen is captured first.
    const png::Image image = CaptureScreen(adapter, rgb);
    return FourThreePng(image, image.width, image.height, compression);
}

// `compression` is written only when the option is given, so its starting value is the default,
// and it must outlive the parsing.
CLI::Option *AddCompressionOption(CLI::App *command, png::Compression &compression) {
    return command
        ->add_option_function<std::string>(
            "--compression",
            [&compression](const std::string &choice) {
                if (choice == "fast")
                    compression = png::Compression::Fast;
                else if (choice == "best")
                    compression = png::Compression::Best;
                else
                    throw CLI::ValidationError("--compression",
                                               "\"" + choice + "\" is neither fast nor best");
            },
            "how hard the PNGs are compressed: fast (the default) or best (smallest files, "
            "for keeping; up to a fifth of a second a picture)")
        ->type_name("fast|best");
}

} // namespace qpx
