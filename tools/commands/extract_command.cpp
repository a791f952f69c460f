// qpx extract: renders every picture of a library to NAME.png, going on after a failure.
#include "tools/commands/command.h"
#include "tools/output_names.h"
#include "tools/qpx_render.h"

#include <iostream>
#include <memory>

namespace tools {
namespace {

namespace fs = std::filesystem;

// Draws the pictures of a library one by one and saves each screen as a PNG in a folder.
// RunExtract first checks the input, reads the directory and makes the folder, and a failure there
// ends the command. OutputFiles then settles all file names, and the loop uses them by entry
// index. From there a failing picture is mostly reported on standard error and counted, and the
// count decides the exit code.
struct ExtractArgs {
    std::string file;
    std::string dir = ".";
    int mode = kModeAsRecorded;
    bool force = false;
    bool aspect = false;
};

// The PNG file of each entry (empty for an entry that cannot be looked up): names that map
// to a file name unchanged keep it, the others are given theirs after them, numbered when
// taken, so that no two pictures share a file.
std::vector<std::string> OutputFiles(const LibraryReport &report) {
    std::vector<std::string> files(report.entries.size());
    OutputNames names;
    // If two names both give the stem AB and one of them is AB itself, that one gets AB.png in the
    // first pass even when it comes later in the library. The other finds the name taken in the
    // second pass. A reachable entry matches in exactly one pass, so it reserves one name.
    for (const bool exact : {true, false})
        for (size_t k = 0; k < report.entries.size(); ++k) {
            const auto &e = report.entries[k];
            const std::string stem = FileNameOfPicture(e.name);
            if (e.reachable && (stem == e.name) == exact)
                files[k] = names.Reserve(stem, ".png");
        }
    return files;
}

int RunExtract(const ExtractArgs &a) {
    // Handed to PreparePictureInput to fill if it needs a folder. It is declared out here because
    // input->path is used until the last picture is drawn.
    std::optional<TempFolder> temp;
    const auto input = PreparePictureInput(a.file, temp, true);
    if (!input)
        return Fail(input.Error());
    if (input->verdict.kind != ContentKind::Library)
        return Fail(input->shownName + " is a picture file, not a library (" +
                    input->verdict.reason + "): render it, or use convert");
    const auto report = ReportLibrary(input->path, input->shownName);
    if (!report)
        return Fail(report.Error(), kExitLibraryFailure);
    std::error_code ec;
    // A folder that already exists is no error. It is made only once the library has been read, so
    // a wrong input leaves no empty folder behind.
    fs::create_directories(a.dir, ec);
    if (ec)
        return Fail("cannot make " + a.dir + ": " + ec.message());
    const auto files = OutputFiles(*report);
    int failures = 0;
    for (size_t k = 0; k < report->entries.size(); ++k) {
        const auto &e = report->entries[k];
        if (!e.reachable) {
            std::cerr << "qpx: " << (e.name.empty() ? "(blank name)" : Printable(e.name))
                      << ": skipped, " << e.problem << "\n";
            ++failures;
            continue;
        }
        // The name differs from the plain stem only when another picture had taken that one, so
        // this says where the picture went.
        if (files[k] != FileNameOfPicture(e.name) + ".png")
            std::cerr << "qpx: warning: " << Printable(e.name) << " written to " << files[k]
                      << ", since another picture's name gives "
                      << FileNameOfPicture(e.name) + ".png too\n";
        const std::string out = (fs::path(a.dir) / files[k]).string();
        if (const auto writable = CheckWritable(out, a.force); !writable) {
            std::cerr << "qpx: " << Printable(e.name) << ": " << writable.Error() << "\n";
            ++failures;
            continue;
        }
        RenderRequest request;
        request.file = input->path;
        request.shownName = input->shownName;
        request.name = e.name;
        request.mode = ModeOption(a.mode);
        const auto outcome = RenderPicture(request);
        // Without an adapter there is no screen to save. Unlike the failures around it, this one
        // ends the whole command at once, and PNGs already written stay.
        if (!outcome.adapter) {
            return Fail(outcome.failure);
        }
        // The screen is saved even when the draw failed, so what reached it can still be looked
        // at. The draw failure is reported afterwards, and a failed write skips that report so
        // that one picture counts as one failure.
        if (const auto written =
                WriteOutput(out, PngOfScreen(*outcome.adapter, false, a.aspect), a.force);
            !written) {
            std::cerr << "qpx: " << Printable(e.name) << ": " << written.Error() << "\n";
            ++failures;
            continue;
        }
        if (!outcome.drawn) {
            std::cerr << "qpx: " << Printable(e.name) << ": " << outcome.failure << "\n";
            ++failures;
        }
    }
    // Skipped entries count too, so the total is the number of directory entries, not of pictures
    // tried.
    if (failures)
        return FailSome(static_cast<size_t>(failures), report->entries.size());
    return kExitOk;
}

} // namespace

Subcommand AddExtractCommand(CLI::App &app) {
    auto a = std::make_shared<ExtractArgs>();
    auto *extract = app.add_subcommand(
        "extract", "Render every picture of a library to NAME.png; goes on after a failure");
    extract->add_option("LIB", a->file, "library file (.qpl), or -")->required();
    extract->add_option("-d,--directory", a->dir, "folder for the PNG files (default .)");
    // Left out, the mode stays kModeAsRecorded, which ModeOption turns into the request's mode, so
    // pictures of one library may be drawn in different modes.
    extract->add_option("--mode", a->mode,
                        ModeHelp() + " (default: the mode each picture records, else 12)");
    extract->add_flag("--aspect", a->aspect, kAspectHelp);
    extract->add_flag("--force", a->force, "overwrite existing PNG files");
    return {extract, [a] { return RunExtract(*a); }};
}

} // namespace tools
