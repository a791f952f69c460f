#include "launch/open_backend.h"

#include "backends/headless/headless_backend.h"
#include "launch/window_program.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace display {

namespace {

namespace fs = std::filesystem;

constexpr const char *kWindowModule = "orlave-window.so";
constexpr const char *kWindowEntry = "OrlaveMakeWindowBackend";
using MakeWindowBackend = Backend *(*)(const MachineOptions &);

// The module stays loaded until the program ends: the backend's code lives in it.
MakeWindowBackend LoadWindowModule() {
    const std::string failed = std::string("cannot load the window module ") + kWindowModule;
    const Result<fs::path> place = WindowFilePlace(kWindowModule);
    if (!place)
        throw DisplayUnavailable(failed + ": " + place.Error());
    std::error_code error;
    if (!fs::exists(*place, error))
        throw DisplayUnavailable(failed + ": it is not installed (looked for " + place->string() +
                                 ")");
    void *module = ::dlopen(place->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw DisplayUnavailable(failed + ": " + ::dlerror());
    void *entry = ::dlsym(module, kWindowEntry);
    if (!entry)
        throw DisplayUnavailable(failed + ": " + place->string() + " has no " + kWindowEntry);
    return reinterpret_cast<MakeWindowBackend>(entry);
}

} // namespace

std::unique_ptr<Backend> OpenBackend(const MachineOptions &options) {
    if (options.headless)
        return MakeHeadlessBackend(options);
    return std::unique_ptr<Backend>(LoadWindowModule()(options));
}

} // namespace display
