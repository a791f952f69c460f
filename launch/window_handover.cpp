// window_handover: a program that opens no window itself (it is linked whole, without the
// shared libraries SDL2 needs) hands a run that asks for one over to its windowed twin.
#include "launch/open_window.h"
#include "launch/program_place.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace launch {

namespace fs = std::filesystem;

host::Result<void> HandOverWindowRun(std::string_view twin, char **argv) {
    const host::Result<fs::path> folder = CompanionFolder();
    if (!folder)
        return host::Result<void>::Failure("cannot open a window: " + folder.Error());
    const fs::path place = *folder / twin;
    // A twin that handed the run over again would start itself for ever.
    std::error_code error;
    if (fs::equivalent(place, "/proc/self/exe", error))
        return host::Result<void>::Failure("cannot open a window: " + place.string() +
                                           " opens none itself");
    ::execv(place.c_str(), argv);
    if (errno == ENOENT)
        return host::Result<void>::Failure("cannot open a window: " + std::string(twin) +
                                           ", which opens it, is not installed (looked for " +
                                           place.string() + ")");
    return host::Result<void>::Failure("cannot start " + place.string() +
                                       " for the window: " + std::strerror(errno));
}

std::unique_ptr<pc::Backend> OpenWindow(const pc::MachineOptions &) {
    throw pc::DisplayUnavailable("this program opens no window itself: its windowed twin does");
}

} // namespace launch
