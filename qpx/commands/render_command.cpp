// qpx render: shows a picture through the picture library and writes the screen as a PNG.
#include "qpx/commands/command.h"
#include "qpx/qpx_render.h"

#include <memory>

namespace qpx {
namespace {

struct RenderArgs {
    std::string file;
    std::string name;
    int mode = kModeAsRecorded;
    std::string at;
    int page = 0;
    int fill = 0;
    PaletteOption palette;
    bool loadPalette = false; // the default now; still accepted
    bool indexed = false;
    bool rgb = false;
    std::string out;
    bool force = false;
    bool aspect = false;
    png::Compression compression = png::Compression::Fast;
};

// The names of a library's pictures, for the message that asks for one.
std::string PictureNames(const PictureInput &input) {
    // A failed report comes back as text too, so the caller can put either result in its message.
    const auto report = ReportLibrary(input.path, input.shownName, nullptr, input.Content());
    if (!report)
        return report.Error();
    std::string names;
    for (const auto &e : report->entries)
        if (e.reachable)
            names += (names.empty() ? "" : ", ") + Printable(e.name);
    return names.empty() ? "none can be looked up" : "it holds " + names;
}

// The output name and the options are checked before the input is read, and the picture is drawn
// before the PNG is written. A picture that fails to draw can still produce a PNG, but the run
// then ends with kExitLibraryFailure.
int RunRender(const RenderArgs &a) {
    if (const auto writable = CheckWritable(a.out, a.force); !writable)
        return Fail(writable.Error());
    RenderRequest request;
    request.mode = ModeOption(a.mode);
    if (!a.at.empty()) {
        if (!ParsePoint(a.at, request.x, request.y))
            return Fail("--at wants X,Y (two whole numbers), not \"" + a.at + "\"");
        // ParsePoint has already stored both numbers in the request; this refuses those outside 16
        // bits, so 32767 passes and 32768 does not.
        if (!FitsInt16(request.x) || !FitsInt16(request.y))
            return Fail("--at takes 16-bit numbers, -32768 to 32767, as the library does");
        // Set only when --at was given, so that a position of 0,0 can be told from no position.
        request.placed = true;
    }
    if (!FitsInt16(a.page))
        return Fail("--page takes a 16-bit number, -32768 to 32767, as the library does");
    request.page = a.page;
    request.fill = a.fill;
    a.palette.Apply(request);
    // With NAME the user says the file is a library, and it is opened as one, as the
    // catalogue would open it, whatever it looks like; without, its content tells.
    const bool library = !a.name.empty();
    const auto input = PreparePictureInput(a.file, !library);
    if (!input)
        return Fail(input.Error());
    if (!library && input->verdict.kind == ContentKind::Library)
        return Fail(input->shownName + " is a library (" + HowTold(input->verdict) +
                    "): give the name of one of its pictures (" + PictureNames(*input) + ")");
    request.file = input->path;
    request.standIn = input->Content();
    request.shownName = input->shownName;
    // The name stays unset for a picture file, which is how the request tells it from a picture in
    // a library.
    if (library)
        request.name = a.name;
    const RenderOutcome outcome = RenderPicture(request);
    // Without an adapter there is no screen to capture, so this must come before PngOfScreen
    // dereferences it.
    if (!outcome.adapter)
        return Fail(outcome.failure);
    const auto png = PngOfScreen(*outcome.adapter, a.rgb, a.aspect, a.compression);
    if (const auto written = WriteOutput(a.out, png, a.force); !written)
        return Fail(written.Error());
    // Tested after the PNG is written, so the user gets the screen as the failed call left it as
    // well as the reason. The hint about picture files is added only when NAME made the file be
    // opened as a library.
    if (!outcome.drawn)
        return Fail(outcome.failure + (library ? PictureFileHint(input->verdict) : ""),
                    kExitLibraryFailure);
    return kExitOk;
}

} // namespace

Subcommand AddRenderCommand(CLI::App &app) {
    auto r = std::make_shared<RenderArgs>();
    auto *render = app.add_subcommand(
        "render", "Show a picture through the picture library and write the screen as a PNG");
    render->add_option("FILE", r->file, "picture file, or with NAME a library file, or -")
        ->required();
    render->add_option("NAME", r->name, "the picture's name in the library");
    render->add_option("--mode", r->mode,
                       ModeHelp() + " (default: the mode the picture records, else 12)");
    render->add_option("--at", r->at, "X,Y passed to the show call (default: the home position)");
    render->add_option("--page", r->page, "video page to draw to; the PNG shows that page");
    render->add_option("--fill", r->fill, "raw pixel value of the whole screen before drawing");
    // Added before --load-palette, which is declared below as excluding the --no-palette option.
    r->palette.Add(render);
    render
        ->add_flag("--load-palette", r->loadPalette,
                   "load the picture's palette block (the default; --no-palette does not)")
        ->excludes(r->palette.NoPaletteOption());
    auto *indexed =
        render->add_flag("--indexed", r->indexed, "indexed PNG of raw pixel values (the default)");
    auto *rgb = render->add_flag("--rgb", r->rgb, "true-colour PNG of what the screen shows");
    // RunRender looks only at the rgb flag; --indexed spells out the default, and giving both is
    // refused while parsing.
    indexed->excludes(rgb);
    render->add_option("-o,--output", r->out, "the PNG to write, or -")->required();
    render->add_flag("--aspect", r->aspect, kAspectHelp);
    AddCompressionOption(render, r->compression);
    render->add_flag("--force", r->force, "overwrite an existing output file");
    return {render, [r] { return RunRender(*r); }};
}

} // namespace qpx
