#include "launch/window_program.h"

#include "backends/headless/headless_backend.h"
#include "launch/program_place.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace display {

namespace fs = std::filesystem;

Result<fs::path> WindowFilePlace(std::string_view name) {
    const Result<fs::path> folder = CompanionFolder();
    return folder ? Result<fs::path>(*folder / name) : folder;
}

std::string RunWindowProgram(std::string_view name, char **argv) {
    const Result<fs::path> place = WindowFilePlace(name);
    if (!place)
        return "cannot open a window: " + place.Error();
    ::execv(place->c_str(), argv);
    if (errno == ENOENT)
        return "cannot open a window: " + std::string(name) + ", which opens it, is not " +
               "installed (looked for " + place->string() + ")";
    return "cannot start " + place->string() + " for the window: " + std::strerror(errno);
}

std::unique_ptr<Backend> OpenWithoutWindows(const MachineOptions &options) {
    if (options.headless)
        return MakeHeadlessBackend(options);
    throw DisplayUnavailable("this program opens no window itself: its windowed twin does");
}

} // namespace display
