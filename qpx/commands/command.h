#pragma once
// What qpx's commands share: the exit statuses, the one-line failure, the parsing of
// positions, and the way each command joins the program's command line. Each command lives
// in a file of its own (info_command.cpp, ...) with its options and its run function;
// qpx_main.cpp only adds them and runs the one that was asked for.

#include "host/result.h"
#include "pc/machine.h"
#include "pc/video_adapter.h"
#include "png/png_file.h"
#include "qpx/palette_file.h"
#include "qpx/qpx_input.h"
#include "qpx/qpx_io.h"
#include "qpx/qpx_render.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qpx {

constexpr int kExitOk = 0;
constexpr int kExitLibraryFailure = 1; // the picture library reported a failure
constexpr int kExitError = 2;          // bad arguments, unreadable input, output in the way

// Says "qpx: MESSAGE" in one line on standard error and gives back `status`.
int Fail(const std::string &message, int status = kExitError);

// "qpx: N of M pictures failed" and what follows, for the commands that go on after a
// failure; gives back `status`.
int FailSome(size_t failed, size_t total, const std::string &more = {},
             int status = kExitLibraryFailure);
// "1 picture", "2 pictures".
std::string CountOf(size_t count, const std::string &singular, const std::string &plural);

// What a failure to find or read a picture by NAME adds when the file is a picture file for
// certain (it begins with the mark QPX): "(it is a picture file, not a library: ...; give no
// NAME to show it)". Empty otherwise: a guess is no reason to doubt the user.
std::string PictureFileHint(const ContentVerdict &verdict);

// "X,Y" with whole numbers (negative allowed).
bool ParsePoint(const std::string &text, int &x, int &y);
bool FitsInt16(int v);
bool EndsWithNoCase(std::string_view text, std::string_view upperTail);
// The help text of a --mode option.
std::string ModeHelp();

// An output that is to be a picture or library: the library opens only names that end in
// QPX or QPL, so any other name is refused unless `force` is given (then a warning is
// said). "-" is always accepted.
host::Result<void> CheckPictureOutputName(const std::string &path, bool force);

// What a render draws in: the --mode given, or nothing for the mode the picture records.
std::optional<int> ModeOption(int mode);
constexpr int kModeAsRecorded = -1; // --mode's value when it is not given

// The screen of the adapter as a PNG: indexed (raw pixel values, the palette the adapter
// shows) or true colour; with `aspect`, stretched to 4:3 as a monitor showed it.
std::vector<uint8_t> PngOfScreen(const pc::VideoAdapter &adapter, bool rgb, bool aspect = false,
                                 png::Compression compression = png::Compression::Fast);

// --compression fast|best, which the commands that write a picture's PNGs take (render,
// extract, convert): fast (the default) the row deflater, best libdeflate's top level for
// files kept for good. Any other word ends the parse with the choices. The option is
// returned, so that a command can tell whether it was given.
CLI::Option *AddCompressionOption(CLI::App *command, png::Compression &compression);

// The help text of --aspect.
constexpr const char *kAspectHelp =
    "stretch the screen to 4:3 as a monitor showed it (640 x 200, 640 x 350 and 320 x 200 "
    "to 640 x 480), repeating the nearest rows";

// --palette default|grey|FILE and --no-palette, which every command that shows colours
// takes (render, extract, convert, thumbnail, view). The screen's colours are loaded before
// each picture is drawn: the mode's standard ones (default), the catalogue's grey palette,
// or a palette file's (palette_file.h); then the show call loads the picture's own
// palette block on top, if it has one, unless --no-palette passes the palette option as 0,
// as the catalogue does for its pages. A FILE is read once, while the options are parsed;
// one that cannot be read or holds no palette ends the parse with the reason.
class PaletteOption {
public:
    // Adds both options to `command`; this object must outlive the parse and every Apply.
    void Add(CLI::App *command);
    // The request's screen palette and palette option, as the options say.
    void Apply(RenderRequest &request) const;
    // --no-palette, for an option that excludes it.
    CLI::Option *NoPaletteOption() const { return noPaletteOption_; }

private:
    std::optional<ScreenPalette> palette_;
    bool noPalette_ = false;
    CLI::Option *noPaletteOption_ = nullptr;
};

// A command of the program: its parser, a subcommand of the program's, and the function
// that runs it with the options parsed into the storage the function holds.
struct Subcommand {
    CLI::App *parser = nullptr;
    std::function<int()> run;
};

Subcommand AddInfoCommand(CLI::App &app);
Subcommand AddRenderCommand(CLI::App &app);
Subcommand AddEncodeCommand(CLI::App &app);
Subcommand AddPackCommand(CLI::App &app);
Subcommand AddExtractCommand(CLI::App &app);
Subcommand AddConvertCommand(CLI::App &app);
Subcommand AddThumbnailCommand(CLI::App &app);
// The viewer's machine gets its backend from `openBackend` (launch::OpenBackend in the
// program).
Subcommand AddViewCommand(CLI::App &app, pc::BackendFactory openBackend);

} // namespace qpx
