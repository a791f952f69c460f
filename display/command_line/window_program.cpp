/*
 * Replaces the running process with another program, trying a list of places in order, and opens
 * the headless backend for runs that need no window.
 */
#include "display/command_line/window_program.h"

#include "display/headless/headless_backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace display {

namespace fs = std::filesystem;

std::vector<fs::path> WindowFilePlaces(std::string_view name) {
    std::vector<fs::path> places;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, only the build tree's place is left.
    if (!ec) {
        places.push_back(self.parent_path() / ORLAVE_WINDOW_MODULE_FROM_BIN / name);
        places.push_back(self.parent_path() / name);
    }
    places.push_back(fs::path(ORLAVE_WINDOW_MODULE_BUILD_DIR) / name);
    return places;
}

std::string RunWindowProgram(std::string_view name, char **argv) {
    std::string looked;
    for (const fs::path &place : WindowFilePlaces(name)) {
        ::execv(place.c_str(), argv);
        // execv comes back only on failure. ENOENT moves on to the next place; another cause, such
        // as EACCES, ends the search, so a later copy is not tried.
        if (errno != ENOENT)
            return "cannot start " + place.string() + " for the window: " + std::strerror(errno);
        looked += (looked.empty() ? "" : ", ") + place.string();
    }
    return "cannot open a window: " + std::string(name) + ", which opens it, is not installed (" +
           looked + ")";
}

std::unique_ptr<Backend> OpenWithoutWindows(const MachineOptions &options) {
    if (options.headless)
        return MakeHeadlessBackend(options);
    throw DisplayUnavailable("this program opens no window itself: its windowed twin does");
}

} // namespace display
