/*
 * Gives windows their desktop identity by two routes. The class travels through environment
 * variables, so a WindowClassWhileStarting has to be alive while SDL's video system starts; the
 * icon is decoded from a PNG held in memory and set on an existing window.
 */
#include "backends/window/window_identity.h"
#include "backends/window/window_icon_png.h"

#include <png.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace backends::window {

namespace {

constexpr const char *kX11ClassVariable = "SDL_VIDEO_X11_WMCLASS";
constexpr const char *kWaylandClassVariable = "SDL_VIDEO_WAYLAND_WMCLASS";

// Sets `variable` to `value` unless the environment has it; says whether it did.
bool SetUnlessGiven(const char *variable, const char *value) {
    // A variable set to an empty string also counts as given and is left alone.
    if (std::getenv(variable) != nullptr)
        return false;
    // False on failure too, so the destructor unsets only what was really set here.
    return ::setenv(variable, value, 1) == 0;
}

} // namespace

const char *WindowClass() {
    // The name the program was started by, without its folder: qpx, or its windowed twin
    // qpx-windowed.
    const std::string_view program = program_invocation_short_name;
    return program.starts_with("qpx") ? "qpx-view" : "orlave";
}

WindowClassWhileStarting::WindowClassWhileStarting()
    : setX11_(SetUnlessGiven(kX11ClassVariable, WindowClass())),
      setWayland_(SetUnlessGiven(kWaylandClassVariable, WindowClass())) {}

WindowClassWhileStarting::~WindowClassWhileStarting() {
    if (setX11_)
        ::unsetenv(kX11ClassVariable);
    if (setWayland_)
        ::unsetenv(kWaylandClassVariable);
}

void SetWindowIcon(SDL_Window *window) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, kWindowIconPng, sizeof kWindowIconPng))
        return;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, matching the pitch of width * 4 below.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return;
    }
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    // The surface borrows `pixels` rather than copying them, so the vector must outlive it.
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return;
    SDL_SetWindowIcon(window, surface);
    // SDL keeps its own copy of the icon.
    SDL_FreeSurface(surface);
}

} // namespace backends::window
