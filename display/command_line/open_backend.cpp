/*
 * Chooses the display backend from the options: headless is created directly, while the window
 * backend comes from a shared module loaded at run time, so a headless request returns before any
 * module lookup.
 */
#include "display/command_line/open_backend.h"

#include "display/command_line/window_program.h"
#include "display/headless/headless_backend.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace display {

namespace {

namespace fs = std::filesystem;

constexpr const char *kWindowModule = "orlave-window.so";
// Looked up by this exact string, and the cast cannot check the signature, so the module's export
// must match both.
constexpr const char *kWindowEntry = "OrlaveMakeWindowBackend";
using MakeWindowBackend = Backend *(*)(const MachineOptions &);

// The module stays loaded until the program ends: the backend's code lives in it.
MakeWindowBackend LoadWindowModule() {
    // Absent files add nothing here, so an empty string at the throw means no candidate existed.
    std::string failures;
    for (const fs::path &place : WindowFilePlaces(kWindowModule)) {
        std::error_code ec;
        if (!fs::exists(place, ec))
            continue;
        // RTLD_NOW resolves undefined symbols here, so a missing dependency moves on to the next
        // place instead of failing mid-call.
        void *module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failures += std::string("; ") + ::dlerror();
            continue;
        }
        if (void *entry = ::dlsym(module, kWindowEntry))
            return reinterpret_cast<MakeWindowBackend>(entry);
        failures += "; " + place.string() + " has no " + kWindowEntry;
    }
    throw DisplayUnavailable(std::string("cannot load the window module ") + kWindowModule +
                             (failures.empty() ? ": not found" : failures));
}

} // namespace

std::unique_ptr<Backend> OpenBackend(const MachineOptions &options) {
    if (options.headless)
        return MakeHeadlessBackend(options);
    // The factory returns a raw pointer; ownership passes to the caller here.
    return std::unique_ptr<Backend>(LoadWindowModule()(options));
}

} // namespace display
