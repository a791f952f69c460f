// orlave: the Orlave electronic catalogue.
#include "launch/open_backend.h"
#include "launch/open_window.h"
#include "launch/options.h"
#include "pc/backend.h"
#include "services/services.h"
#include "version.h"
#include "viewer/startup.h"
#ifndef __EMSCRIPTEN__
#include "host/atomic_file.h"
#include "viewer/export/web_export.h"
#endif

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Where orlave is linked whole it opens no window: a window is orlave-windowed's.
constexpr const char *kWindowedOrlave = "orlave-windowed";

// Turns the viewer's way of ending into an exit status. The inner try lies inside the outer one so
// that a ProgramExit raised while ReportError deals with a RuntimeError is caught here too.
int RunCatalogue(pc::Machine &machine, const std::vector<std::string> &arguments) {
    services::Runtime runtime(machine, services::Environment::Inherited(), arguments);
    viewer::Catalogue catalogue(runtime);
    try {
        try {
            viewer::RunStartup(catalogue);
        } catch (const services::RuntimeError &failure) {
            runtime.ReportError(failure);
        }
    } catch (const pc::ProgramExit &exit) {
        return exit.status;
    }
    // The catalogue ends only through EndProgram, RunProgram or the error report.
    return 0;
}

// The order of the steps matters: a bad command line, help, version and an export all end before
// any window or machine exists, so they work without a display. Bad options and an unavailable
// display give 2.
int Run(int argc, char **argv) {
    launch::CommandLine line;
    std::vector<launch::Option> options;
    std::optional<std::string> exportFolder;
#ifndef __EMSCRIPTEN__
    // The browser build is the exported page's player: it has nothing to export.
    constexpr std::string_view kNoExportFolder =
        "--export needs a folder to write the web page into";
    options.push_back({"--export", "DIR", "write the catalogue as a web page into DIR and end",
                       [&exportFolder, kNoExportFolder](std::string_view folder) {
                           // The answer is the complaint when DIR is empty, or an empty string
                           // once the folder is stored. Storing it only marks the run as an
                           // export; the work waits until the whole command line is parsed.
                           if (folder.empty())
                               return std::string(kNoExportFolder);
                           exportFolder = std::string(folder);
                           return std::string();
                       },
                       kNoExportFolder});
#endif
    for (launch::Option &option : launch::DisplayOptions(line))
        options.push_back(std::move(option));
    launch::ParseCommandLine(argc, argv, options, line);
    // Tested before help and version, so a faulty command line that also asks for help still ends
    // with 2.
    if (!line.error.empty()) {
        std::fprintf(stderr, "orlave: %s\n", line.error.c_str());
        return 2;
    }
    if (line.help) {
        std::printf("Usage: orlave [options] [/A]\n\n%s", launch::OptionsHelp(options).c_str());
        return 0;
    }
    if (line.version) {
        std::printf("orlave %s\n", ORLAVE_VERSION);
        return 0;
    }
    const std::vector<std::string> &arguments = line.rest;
#ifndef __EMSCRIPTEN__
    if (exportFolder) {
        // Reads the current folder, where the viewer also looks because its dataPrefix is empty.
        // The ExportStatus numbers serve directly as exit statuses 0, 1 and 2.
        const viewer::ExportResult result = viewer::ExportCatalogue(".", *exportFolder);
        for (const std::string &problem : result.problems)
            std::fprintf(stderr, "orlave: %s\n", problem.c_str());
        return static_cast<int>(result.status);
    }
#endif
    if (!line.machine.headless) {
        // Only a failed hand-over stops the run here. When the call comes back with success, this
        // process goes on to build the machine itself.
        if (const auto handedOver = launch::HandOverWindowRun(kWindowedOrlave, argv); !handedOver) {
            std::fprintf(stderr, "orlave: %s\n", handedOver.Error().c_str());
            return 2;
        }
    }
    // Optional so that construction can sit inside the try while the machine lives on for the run,
    // the shutdown and the status report.
    std::optional<pc::Machine> machine;
    try {
        machine.emplace(line.machine, launch::OpenBackend);
    } catch (const pc::DisplayUnavailable &unavailable) {
        std::fprintf(stderr, "orlave: %s\n", unavailable.what());
        return 2;
    } catch (const pc::ProgramExit &exit) {
        return exit.status;
    }
    const int status = RunCatalogue(*machine, arguments);
    // Also after the key script ran out: the last shot and events.txt are written here.
    const int finalStatus = machine->Shutdown() ? status : pc::kExitCannotWrite;
    machine->ReportExitStatus(finalStatus);
    return finalStatus;
}

} // namespace

int main(int argc, char **argv) {
    const int status = Run(argc, argv);
#ifndef __EMSCRIPTEN__
    // What the program printed must have reached standard output (a full disk, a closed
    // pipe).
    if (const auto finished = host::FinishStandardOutput(); !finished) {
        std::fprintf(stderr, "orlave: %s\n", finished.Error().c_str());
        // A failing status from Run is kept: 2 stays 2, and only 0 becomes kExitCannotWrite.
        return status == 0 ? pc::kExitCannotWrite : status;
    }
#endif
    return status;
}
