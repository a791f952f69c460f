// qpx extract: renders every picture of a library to NAME.png, going on after a failure.
#include "tools/commands/command.h"
#include "tools/qpx_render.h"

#include <cctype>
#include <iostream>
#include <memory>

namespace tools {
namespace {

namespace fs = std::filesystem;

struct ExtractArgs {
    std::string file;
    std::string dir = ".";
    int mode = 12;
    bool force = false;
};

// A host file name for a picture name: the characters a file name may safely hold kept,
// every other one written as '_'.
std::string FileNameOfPicture(const std::string &name) {
    std::string out;
    for (const unsigned char c : name)
        out += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    return out.empty() ? "_" : out;
}

int RunExtract(const ExtractArgs &a) {
    std::string error;
    TempFolder temp;
    const auto path = LibraryInputPath(a.file, temp, true, error);
    if (!path)
        return Fail(error);
    const auto report = ReportLibrary(*path, error);
    if (!report)
        return Fail(error, kExitLibraryFailure);
    std::error_code ec;
    fs::create_directories(a.dir, ec);
    if (ec)
        return Fail("cannot make " + a.dir + ": " + ec.message());
    int failures = 0;
    for (const auto &e : report->entries) {
        if (!e.reachable) {
            std::cerr << "qpx: " << (e.name.empty() ? "(blank name)" : Printable(e.name))
                      << ": skipped, " << e.problem << "\n";
            ++failures;
            continue;
        }
        const std::string out = (fs::path(a.dir) / (FileNameOfPicture(e.name) + ".png")).string();
        if (!CheckWritable(out, a.force, error)) {
            std::cerr << "qpx: " << Printable(e.name) << ": " << error << "\n";
            ++failures;
            continue;
        }
        RenderRequest request;
        request.file = *path;
        request.name = e.name;
        request.mode = a.mode;
        const auto outcome = RenderPicture(request);
        if (!outcome.adapter) {
            return Fail(outcome.failure);
        }
        if (!WriteOutput(out, PngOfScreen(*outcome.adapter, false), a.force, error)) {
            std::cerr << "qpx: " << Printable(e.name) << ": " << error << "\n";
            ++failures;
            continue;
        }
        if (!outcome.drawn) {
            std::cerr << "qpx: " << Printable(e.name) << ": " << outcome.failure << "\n";
            ++failures;
        }
    }
    if (failures)
        return Fail(std::to_string(failures) + " of " + std::to_string(report->entries.size()) +
                        " pictures failed",
                    kExitLibraryFailure);
    return kExitOk;
}

} // namespace

Subcommand AddExtractCommand(CLI::App &app) {
    auto a = std::make_shared<ExtractArgs>();
    auto *extract = app.add_subcommand(
        "extract", "Render every picture of a library to NAME.png; goes on after a failure");
    extract->add_option("LIB", a->file, "library file (.qpl), or -")->required();
    extract->add_option("-d,--directory", a->dir, "folder for the PNG files (default .)");
    extract->add_option("--mode", a->mode, ModeHelp() + " (default 12)");
    extract->add_flag("--force", a->force, "overwrite existing PNG files");
    return {extract, [a] { return RunExtract(*a); }};
}

} // namespace tools
