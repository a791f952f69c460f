// qpx render: shows a picture through the picture library and writes the screen as a PNG.
#include "tools/commands/command.h"
#include "tools/qpx_render.h"

#include <memory>

namespace tools {
namespace {

// AddRenderCommand ties the command-line options to one RenderArgs, and RunRender turns that into
// a RenderRequest once parsing is over. RunRender checks the output path and the numbers before
// RenderPicture runs, so a bad argument ends the command with nothing drawn. The adapter that
// comes back is encoded and written even when the drawing itself failed, and the exit status then
// tells the two cases apart.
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
    if (!CheckWritable(a.out, a.force, error))
        return Fail(error);
    RenderRequest request;
    // Lives until the function returns, as the path found with its help is still needed by
    // RenderPicture.
    TempFolder temp;
    const bool library = !a.name.empty();
    const auto path = LibraryInputPath(a.file, temp, library, error);
    if (!path)
        return Fail(error);
    request.file = *path;
    if (library)
        request.name = a.name;
    request.mode = a.mode;
    if (!a.at.empty()) {
        if (!ParsePoint(a.at, request.x, request.y))
            return Fail("--at wants X,Y (two whole numbers), not \"" + a.at + "\"");
        // A number such as 40000 parses but does not fit 16 bits, so it is refused here instead of
        // wrapping to -25536.
        if (!FitsInt16(request.x) || !FitsInt16(request.y))
            return Fail("--at takes 16-bit numbers, -32768 to 32767, as the library does");
        request.placed = true;
    }
    if (!FitsInt16(a.page))
        return Fail("--page takes a 16-bit number, -32768 to 32767, as the library does");
    request.page = a.page;
    request.fill = a.fill;
    request.loadPalette = a.loadPalette;
    const RenderOutcome outcome = RenderPicture(request);
    // Without an adapter there is no screen to encode. With one, a failed drawing is reported only
    // after the PNG is written, so the screen it left can still be looked at.
    if (!outcome.adapter)
        return Fail(outcome.failure);
    const auto png = PngOfScreen(*outcome.adapter, a.rgb);
    if (!WriteOutput(a.out, png, a.force, error))
        return Fail(error);
    if (!outcome.drawn)
        return Fail(outcome.failure, kExitLibraryFailure);
    return kExitOk;
}

} // namespace

Subcommand AddRenderCommand(CLI::App &app) {
    // The options write into this object during parsing, after this function has returned; the
    // callback's copy of the pointer keeps it alive until RunRender reads it.
    auto r = std::make_shared<RenderArgs>();
    auto *render = app.add_subcommand(
        "render", "Show a picture through the picture library and write the screen as a PNG");
    render->add_option("FILE", r->file, "picture file, or with NAME a library file, or -")
        ->required();
    render->add_option("NAME", r->name, "the picture's name in the library");
    render->add_option("--mode", r->mode, ModeHelp() + " (default 12)");
    render->add_option("--at", r->at, "X,Y passed to the show call (default: the home position)");
    render->add_option("--page", r->page, "video page to draw to; the PNG shows that page");
    render->add_option("--fill", r->fill, "raw pixel value of the whole screen before drawing");
    render->add_flag("--load-palette", r->loadPalette, "load the picture's palette block");
    auto *indexed =
        render->add_flag("--indexed", r->indexed, "indexed PNG of raw pixel values (the default)");
    auto *rgb = render->add_flag("--rgb", r->rgb, "true-colour PNG of what the screen shows");
    indexed->excludes(rgb);
    render->add_option("-o,--output", r->out, "the PNG to write, or -")->required();
    render->add_flag("--force", r->force, "overwrite an existing output file");
    return {render, [r] { return RunRender(*r); }};
}

} // namespace tools
