/*
 * Derives the companion folder and the web player folder from the target of /proc/self/exe. The
 * link is read afresh on each call, the path is climbed to a root by its text alone, and a fixed
 * relative tail is joined on; no step checks that the resulting folder exists. A failure to read
 * the link passes through both public functions unchanged.
 */
#include "launch/program_place.h"

#include <algorithm>
#include <iterator>
#include <system_error>

namespace launch {

namespace {

namespace fs = std::filesystem;

// Relative to the prefix (cmake/program-places.cmake).
const fs::path kCompanionFolder = ORLAVE_COMPANION_DIR;
const fs::path kWebPlayerFolder = ORLAVE_WEB_PLAYER_DIR_UNDER_PREFIX;

// Whether `folder` ends in the folders of `tail`.
bool EndsWith(const fs::path &folder, const fs::path &tail) {
    const auto tailLength = std::distance(tail.begin(), tail.end());
    const auto folderLength = std::distance(folder.begin(), folder.end());
    // An empty tail would match everything, and a tail as long as the folder would leave no prefix
    // above it.
    if (tailLength == 0 || tailLength >= folderLength)
        return false;
    auto at = folder.begin();
    std::advance(at, folderLength - tailLength);
    return std::equal(tail.begin(), tail.end(), at);
}

// The prefix (or the build folder) of the program file `program`.
fs::path ProgramRootOf(const fs::path &program) {
    fs::path root = program.parent_path();
    if (!EndsWith(root, kCompanionFolder))
        return root.parent_path();
    // One step up for each part of the tail: with lib/orlave, /usr/lib/orlave climbs to /usr/lib
    // and then to /usr.
    for (auto part = kCompanionFolder.begin(); part != kCompanionFolder.end(); ++part)
        root = root.parent_path();
    return root;
}

host::Result<fs::path> ProgramRoot() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return host::Result<fs::path>::Failure(
            "cannot tell where this program lies (/proc/self/exe: " + error.message() +
            "), so not where its companions lie");
    return ProgramRootOf(program);
}

} // namespace

host::Result<fs::path> CompanionFolder() {
    const host::Result<fs::path> root = ProgramRoot();
    return root ? host::Result<fs::path>(*root / kCompanionFolder) : root;
}

host::Result<fs::path> WebPlayerFolder() {
    const host::Result<fs::path> root = ProgramRoot();
    return root ? host::Result<fs::path>(*root / kWebPlayerFolder) : root;
}

} // namespace launch
