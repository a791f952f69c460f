#include "launch/open_backend.h"

#include "backends/headless/headless_backend.h"
#include "launch/window_program.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace launch {

namespace {

namespace fs = std::filesystem;

constexpr const char *kWindowModule = "orlave-window.so";
constexpr const char *kWindowEntry = "OrlaveMakeWindowBackend";
using MakeWindowBackend = pc::Backend *(*)(const pc::MachineOptions &);

// The module stays loaded until the program ends: the backend's code lives in it.
MakeWindowBackend LoadWindowModule() {
    const std::string failed = std::string("cannot load the window module ") + kWindowModule;
    const host::Result<fs::path> place = WindowFilePlace(kWindowModule);
    if (!place)
        throw pc::DisplayUnavailable(failed + ": " + place.Error());
    std::error_code error;
    if (!fs::exists(*place, error))
        throw pc::DisplayUnavailable(failed + ": it is not installed (looked for " +
                                     place->string() + ")");
    void *module = ::dlopen(place->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw pc::DisplayUnavailable(failed + ": " + ::dlerror());
    void *entry = ::dlsym(module, kWindowEntry);
    if (!entry)
        throw pc::DisplayUnavailable(failed + ": " + place->string() + " has no " + kWindowEntry);
    return reinterpret_cast<MakeWindowBackend>(entry);
}

} // namespace

std::unique_ptr<pc::Backend> OpenBackend(const pc::MachineOptions &options) {
    if (options.headless)
        return backends::headless::MakeHeadlessBackend(options);
    return std::unique_ptr<pc::Backend>(LoadWindowModule()(options));
}

} // namespace launch
