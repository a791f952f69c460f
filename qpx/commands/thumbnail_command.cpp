// qpx thumbnail: a small PNG of a picture (a library's first picture) for a file manager,
// as the freedesktop thumbnailer entry runs it. Any failure exits non-zero and writes
// nothing, so that the file manager shows its generic icon.
#include "png/png_file.h"
#include "qpx/commands/command.h"
#include "qpx/qpx_render.h"
#include "qpx/screen_image.h"

#include <memory>

namespace qpx {
namespace {

struct ThumbnailArgs {
    int size = 256;
    PaletteOption palette;
    std::string in;
    std::string out;
};

// The picture a library is shown by: its first that a lookup finds and whose header reads.
host::Result<std::string> FirstPicture(const PictureInput &input) {
    const auto report = ReportLibrary(input.path, input.shownName, nullptr, input.Content());
    if (!report)
        return host::Result<std::string>::Failure(report.Error());
    for (const auto &e : report->entries)
        if (e.picture)
            return e.name;
    return host::Result<std::string>::Failure(input.shownName +
                                              " holds no picture that can be read");
}

int RunThumbnail(const ThumbnailArgs &a) {
    if (a.size < 1)
        return Fail("-s wants a size of at least 1 pixel");
    const auto input = PreparePictureInput(a.in, true);
    if (!input)
        return Fail(input.Error());
    RenderRequest request;
    request.file = input->path;
    request.standIn = input->Content();
    request.shownName = input->shownName;
    a.palette.Apply(request); // by default the picture's own colours
    if (input->verdict.kind == ContentKind::Library) {
        const auto first = FirstPicture(*input);
        if (!first)
            return Fail(first.Error(), kExitLibraryFailure);
        request.name = *first;
    }
    const auto report =
        request.name
            ? ReportLibraryPicture(input->path, *request.name, input->shownName, request.standIn)
            : ReportPictureFile(input->path, input->shownName, nullptr, request.standIn);
    if (!report)
        return Fail(report.Error(), kExitLibraryFailure);
    const RenderOutcome outcome = RenderPicture(request);
    if (!outcome.drawn)
        return Fail(outcome.failure, kExitLibraryFailure);
    png::Image image = CaptureScreen(*outcome.adapter, true);
    const int screenWidth = image.width, screenHeight = image.height;
    const auto &h = report->header;
    if (!CropToRectangle(image, h.left, h.top, h.right, h.bottom))
        return Fail(input->shownName + ": the picture lies outside the screen",
                    kExitLibraryFailure);
    StretchToFourThree(image, screenWidth, screenHeight);
    ShrinkToFit(image, a.size);
    // An existing file is replaced whole, as a file manager asks; "-" is standard output.
    const bool replace = true;
    if (const auto written = WriteOutput(a.out, png::EncodePng(image), replace); !written)
        return Fail(written.Error());
    return kExitOk;
}

} // namespace

Subcommand AddThumbnailCommand(CLI::App &app) {
    auto a = std::make_shared<ThumbnailArgs>();
    auto *thumbnail = app.add_subcommand(
        "thumbnail", "A PNG thumbnail of a picture or a library's first picture, for file "
                     "managers; on any failure nothing is written");
    thumbnail->add_option("-s,--size", a->size, "largest width and height in pixels (default 256)");
    thumbnail->add_option("INPUT", a->in, "picture or library file, or -")->required();
    thumbnail->add_option("OUTPUT", a->out, "the PNG to write (replaced if it exists), or -")
        ->required();
    a->palette.Add(thumbnail);
    return {thumbnail, [a] { return RunThumbnail(*a); }};
}

} // namespace qpx
