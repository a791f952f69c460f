// qpx extract: renders every picture of a library to NAME.png, going on after a failure.
#include "qpx/commands/command.h"
#include "qpx/output_names.h"
#include "qpx/qpx_render.h"

#include <iostream>
#include <memory>

namespace qpx {
namespace {

namespace fs = std::filesystem;

struct ExtractArgs {
    std::string file;
    std::string dir = ".";
    int mode = kModeAsRecorded;
    PaletteOption palette;
    bool force = false;
    bool aspect = false;
    png::Compression compression = png::Compression::Fast;
};

// The PNG file of each entry (empty for an entry that cannot be looked up): names that map
// to a file name unchanged keep it, the others are given theirs after them, numbered when
// taken, so that no two pictures share a file.
std::vector<std::string> OutputFiles(const LibraryReport &report) {
    std::vector<std::string> files(report.entries.size());
    OutputNames names;
    for (const bool exact : {true, false})
        for (size_t k = 0; k < report.entries.size(); ++k) {
            const auto &e = report.entries[k];
            const std::string stem = FileNameOfPicture(e.name);
            if (e.reachable && (stem == e.name) == exact)
                files[k] = names.Reserve(stem, ".png");
        }
    return files;
}

// An output in the way stops the command before anything is drawn, as in every command:
// the first one that is, and how many more.
host::Result<void> CheckOutputs(const std::vector<std::string> &outputs, bool force) {
    std::string first;
    size_t more = 0;
    for (const std::string &out : outputs) {
        if (out.empty())
            continue;
        if (const auto writable = CheckWritable(out, force); !writable) {
            if (first.empty())
                first = writable.Error();
            else
                ++more;
        }
    }
    if (first.empty())
        return {};
    return host::Result<void>::Failure(
        first +
        (more ? "; " + CountOf(more, "other PNG is", "other PNGs are") + " in the way too" : "") +
        "; nothing was written");
}

int RunExtract(const ExtractArgs &a) {
    const auto input = PreparePictureInput(a.file, true);
    if (!input)
        return Fail(input.Error());
    if (input->verdict.kind != ContentKind::Library)
        return Fail(input->shownName + " is a picture file, not a library (" +
                    HowTold(input->verdict) + "): render it, or use convert");
    const auto report = ReportLibrary(input->path, input->shownName, nullptr, input->Content());
    if (!report)
        return Fail(report.Error(), kExitLibraryFailure);
    const auto files = OutputFiles(*report);
    std::vector<std::string> outputs(files.size());
    for (size_t k = 0; k < files.size(); ++k)
        if (!files[k].empty())
            outputs[k] = (fs::path(a.dir) / files[k]).string();
    if (const auto free = CheckOutputs(outputs, a.force); !free)
        return Fail(free.Error());
    std::error_code ec;
    fs::create_directories(a.dir, ec);
    if (ec)
        return Fail("cannot make " + a.dir + ": " + ec.message());
    // Each line names the library and the picture it is about.
    const auto about = [&](const std::string &name) {
        return input->shownName + ": picture " + (name.empty() ? "(blank name)" : Printable(name));
    };
    int failures = 0;
    bool writeFailed = false; // an output that could not be written: status 2, as everywhere
    for (size_t k = 0; k < report->entries.size(); ++k) {
        const auto &e = report->entries[k];
        if (!e.reachable) {
            std::cerr << "qpx: " << about(e.name) << ": skipped, " << e.problem << "\n";
            ++failures;
            continue;
        }
        if (files[k] != FileNameOfPicture(e.name) + ".png")
            std::cerr << "qpx: warning: " << about(e.name) << " written to " << outputs[k]
                      << ", since another picture's name gives "
                      << FileNameOfPicture(e.name) + ".png too\n";
        RenderRequest request;
        request.file = input->path;
        request.standIn = input->Content();
        request.shownName = input->shownName;
        request.name = e.name;
        request.mode = ModeOption(a.mode);
        a.palette.Apply(request);
        const auto outcome = RenderPicture(request);
        if (!outcome.adapter) {
            return Fail(outcome.failure);
        }
        if (const auto written = WriteOutput(
                outputs[k], PngOfScreen(*outcome.adapter, false, a.aspect, a.compression), a.force);
            !written) {
            std::cerr << "qpx: " << written.Error() << "\n";
            ++failures;
            writeFailed = true;
            continue;
        }
        if (!outcome.drawn) {
            std::cerr << "qpx: " << outcome.failure << "\n";
            ++failures;
        }
    }
    if (failures)
        return FailSome(static_cast<size_t>(failures), report->entries.size(),
                        " in " + input->shownName, writeFailed ? kExitError : kExitLibraryFailure);
    return kExitOk;
}

} // namespace

Subcommand AddExtractCommand(CLI::App &app) {
    auto a = std::make_shared<ExtractArgs>();
    auto *extract = app.add_subcommand(
        "extract", "Render every picture of a library to NAME.png; goes on after a failure");
    extract->add_option("LIB", a->file, "library file (.qpl), or -")->required();
    extract->add_option("-d,--directory", a->dir, "folder for the PNG files (default .)");
    extract->add_option("--mode", a->mode,
                        ModeHelp() + " (default: the mode each picture records, else 12)");
    a->palette.Add(extract);
    extract->add_flag("--aspect", a->aspect, kAspectHelp);
    AddCompressionOption(extract, a->compression);
    extract->add_flag("--force", a->force, "overwrite existing PNG files");
    return {extract, [a] { return RunExtract(*a); }};
}

} // namespace qpx
