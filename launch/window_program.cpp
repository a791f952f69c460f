/*
 * Replaces the running process with a program from the companion folder, or makes a headless
 * backend when no window is asked for. The folder is worked out first, so a program that cannot
 * find its own place reports that and starts nothing.
 */
#include "launch/window_program.h"

#include "backends/headless/headless_backend.h"
#include "launch/program_place.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace launch {

namespace fs = std::filesystem;

host::Result<fs::path> WindowFilePlace(std::string_view name) {
    const host::Result<fs::path> folder = CompanionFolder();
    return folder ? host::Result<fs::path>(*folder / name) : folder;
}

std::string RunWindowProgram(std::string_view name, char **argv) {
    const host::Result<fs::path> place = WindowFilePlace(name);
    if (!place)
        return "cannot open a window: " + place.Error();
    ::execv(place->c_str(), argv);
    // Control comes here only when execv failed; on success this process image is already gone.
    if (errno == ENOENT)
        return "cannot open a window: " + std::string(name) + ", which opens it, is not " +
               "installed (looked for " + place->string() + ")";
    return "cannot start " + place->string() + " for the window: " + std::strerror(errno);
}

std::unique_ptr<pc::Backend> OpenWithoutWindows(const pc::MachineOptions &options) {
    if (options.headless)
        return backends::headless::MakeHeadlessBackend(options);
    throw pc::DisplayUnavailable("this program opens no window itself: its windowed twin does");
}

} // namespace launch
