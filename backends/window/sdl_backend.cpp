// The window backend: an SDL2 window showing the adapter's frame at a whole-number scale,
// kept at 4:3, with the keyboard, a real-time clock and the bell.
//
// Everything happens on the program's thread, when it polls the keyboard, waits or rings
// the bell. A frame is drawn only while the program waits (for a key, a pause or the bell),
// only when the adapter's generation moved, the text mode's blink phase flipped or the
// window needs repainting, and at most once per display refresh; while the program waits
// for a key the thread sleeps in SDL_WaitEventTimeout.
#include "backends/window/sdl_backend.h"
#include "backends/window/sdl_bell.h"
#include "backends/window/sdl_keys.h"
#include "backends/window/window_identity.h"
#include "backends/window/x11_errors.h"
#include "capture/capture.h"
#include "pc/clock.h"
#include "pc/frame.h"

#include <SDL.h>
#if defined(ORLAVE_BENCH_HOOKS)
#include <errno.h> // program_invocation_short_name: the messages begin with the program's name
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace backends::window {

namespace {

constexpr int kScreenWidth = 640; // every mode is shown in a 4:3 frame of this shape
constexpr int kScreenHeight = 480;
constexpr uint32_t kLongestSleepMs = 55; // one clock tick
constexpr int kDefaultRefreshHz = 60;

// X's input method reads the locale's whole compose table when the video system
// starts: thousands of sequences, a fifth of the time to the first frame here. Nothing
// the programs read is a composed character (the catalogue's keys are digits, page keys
// and Esc; composed letters have no use there), so the start reads an empty table, unless
// the user names one in XCOMPOSEFILE. The setting lasts only through the start: programs
// started later find the environment as it was.
class NoComposeTableWhileStarting {
public:
    NoComposeTableWhileStarting() : set_(std::getenv(kVariable) == nullptr) {
        if (set_)
            ::setenv(kVariable, "/dev/null", 1);
    }
    ~NoComposeTableWhileStarting() {
        if (set_)
            ::unsetenv(kVariable);
    }
    NoComposeTableWhileStarting(const NoComposeTableWhileStarting &) = delete;
    NoComposeTableWhileStarting &operator=(const NoComposeTableWhileStarting &) = delete;

private:
    static constexpr const char *kVariable = "XCOMPOSEFILE";
    bool set_;
};

std::string DisplayError(const char *what) {
    return std::string("cannot open a display: ") + what +
           "; set DISPLAY, run it under xvfb-run, or use --headless";
}

class SdlBackend final : public pc::Backend {
public:
    explicit SdlBackend(const pc::MachineOptions &options) : options_(options) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The software renderer draws into the window's own framebuffer (X shared memory),
        // not into one that SDL would make with OpenGL.
        if (!options.gpuRenderer)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ChooseVideoDriver();
        IgnoreLateWakeupErrors();
        {
            const NoComposeTableWhileStarting noComposeTable;
            const WindowClassWhileStarting windowClass;
            if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
                throw pc::DisplayUnavailable(DisplayError(SDL_GetError()));
        }
        videoStarted_ = true;
        if (!IsRealDisplay(SDL_GetCurrentVideoDriver())) {
            Close();
            throw pc::DisplayUnavailable(DisplayError("no X11 or Wayland display"));
        }
        try {
            OpenWindow();
        } catch (...) {
            Close();
            throw;
        }
        startMs_ = SDL_GetTicks64();
    }

    ~SdlBackend() override { Close(); }

    uint32_t Ticks() override {
        return static_cast<uint32_t>(double(SDL_GetTicks64() - startMs_) * pc::kTicksPerMs);
    }

    // A poll of the keyboard collects the events only: frames are drawn while the program
    // waits, which is when they can be seen.
    void Pump(const pc::Console &console) override {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Handle(console, event);
    }

    void AwaitInput(const pc::Console &console) override {
        const uint64_t serial = console.keyboard.KeyDownSerial();
        PresentIfDue(console);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(SleepMs(console)))) {
            Handle(console, event);
            while (console.keyboard.KeyDownSerial() == serial && SDL_PollEvent(&event))
                Handle(console, event);
        }
        PresentIfDue(console);
    }

    bool WaitTicks(const pc::Console &console, uint32_t ticks,
                   uint64_t keyDownSerialAtStart) override {
        const uint32_t start = Ticks();
        for (;;) {
            if (console.keyboard.KeyDownSerial() != keyDownSerialAtStart)
                return true;
            const uint32_t passed = Ticks() - start;
            if (ticks != 0 && passed >= ticks)
                return false;
            PresentIfDue(console);
            uint32_t sleepMs = SleepMs(console);
            if (ticks != 0)
                sleepMs = std::min<uint32_t>(
                    sleepMs, static_cast<uint32_t>((ticks - passed) / pc::kTicksPerMs) + 1);
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(sleepMs)))
                Handle(console, event);
        }
    }

    void Bell(const pc::Console &console) override {
        if (options_.mute || !bell_.Start())
            return;
        while (bell_.Playing()) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 5))
                Handle(console, event);
            PresentIfDue(console);
        }
        SDL_Delay(15); // the device's own buffer still sounds
    }

    void LogEvent(std::string_view) override {}

    bool Shutdown(const pc::Console &) override {
        Close();
        return !captureFailed_;
    }

private:
    // SDL falls back to an invisible off-screen driver when there is no display; a window
    // nobody can see would wait for keys forever, so only X11 and Wayland are tried unless
    // SDL_VIDEODRIVER names a driver.
    static void ChooseVideoDriver() {
        if (const char *chosen = std::getenv("SDL_VIDEODRIVER"); chosen && *chosen)
            return;
        const char *x11 = std::getenv("DISPLAY");
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        const bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland;
        if (!hasX11 && !hasWayland)
            throw pc::DisplayUnavailable(DisplayError("DISPLAY is not set"));
        SDL_SetHint(SDL_HINT_VIDEODRIVER, hasX11 ? "x11" : "wayland");
    }

    static bool IsRealDisplay(const char *driver) {
        if (const char *chosen = std::getenv("SDL_VIDEODRIVER"); chosen && *chosen)
            return true;
        const std::string_view name = driver ? driver : "";
        return name != "offscreen" && name != "dummy" && name != "evdev";
    }

    void OpenWindow() {
        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
        window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, kScreenWidth, kScreenHeight, flags);
        if (!window_)
            throw pc::DisplayUnavailable(DisplayError(SDL_GetError()));
        SetWindowIcon(window_);
        if (options_.gpuRenderer)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer_)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_)
            throw pc::DisplayUnavailable(DisplayError(SDL_GetError()));

        // Pixels per window point (2 on a doubled high-DPI screen): the scale is counted
        // in real pixels, the window is sized in points.
        int outW = 0, outH = 0;
        SDL_GetRendererOutputSize(renderer_, &outW, &outH);
        const double pixelsPerPoint = std::max(1.0, double(outW) / kScreenWidth);
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
        int scale = options_.scale;
        if (scale <= 0) {
            SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
            SDL_GetDisplayUsableBounds(display, &usable);
            // Leave room for the window's frame and title bar.
            const int fitW = int(usable.w * pixelsPerPoint) / kScreenWidth;
            const int fitH = int((usable.h - 48) * pixelsPerPoint) / kScreenHeight;
            scale = std::max(1, std::min(fitW, fitH));
        }
        windowW_ = std::max(1, int(kScreenWidth * scale / pixelsPerPoint));
        windowH_ = std::max(1, int(kScreenHeight * scale / pixelsPerPoint));
        SDL_SetWindowSize(window_, windowW_, windowH_);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        SDL_SetWindowMinimumSize(window_, kScreenWidth / 4, kScreenHeight / 4);

        SDL_DisplayMode mode{};
        const int hz = SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                           ? mode.refresh_rate
                           : kDefaultRefreshHz;
        frameMs_ = std::max<uint64_t>(1, 1000 / uint64_t(hz));

        if (options_.fullscreen)
            SetFullscreen(true);
        SDL_ShowWindow(window_);
        SDL_StartTextInput();
        needsRepaint_ = true;
    }

    void Close() {
        bell_.Close();
        if (texture_)
            SDL_DestroyTexture(texture_);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        if (videoStarted_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            SDL_Quit();
            videoStarted_ = false;
        }
    }

    void SetFullscreen(bool on) {
        if (on == fullscreen_)
            return;
        if (!on) {
            SDL_SetWindowFullscreen(window_, 0);
            SDL_SetWindowSize(window_, windowW_, windowH_); // back to the same window
        } else {
            SDL_GetWindowSize(window_, &windowW_, &windowH_);
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        fullscreen_ = on;
        needsRepaint_ = true;
    }

    void Handle(const pc::Console &console, const SDL_Event &event) {
        switch (event.type) {
        case SDL_QUIT:
            throw pc::ProgramExit{0};
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                throw pc::ProgramExit{0};
            needsRepaint_ = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            needsRepaint_ = true;
            break;
        case SDL_KEYDOWN:
            HandleKeyDown(console, event.key.keysym);
            break;
        case SDL_TEXTINPUT:
            if (dropNextText_) {
                dropNextText_ = false; // the key down already gave its code
                break;
            }
            for (const pc::Key key : TranslateText(event.text.text))
                console.keyboard.Push(key);
            break;
        default:
            break;
        }
    }

    void HandleKeyDown(const pc::Console &console, const SDL_Keysym &keysym) {
        const KeyDown down = TranslateKeyDown(keysym);
        dropNextText_ = down.action != KeyAction::WaitForText;
        switch (down.action) {
        case KeyAction::TypeKey:
            console.keyboard.Push(down.key);
            break;
        case KeyAction::ModifierDown:
        case KeyAction::Nothing:
            // No code, but a key went down all the same: a pause ends.
            console.keyboard.SignalKeyDown();
            break;
        case KeyAction::ToggleFullscreen:
            SetFullscreen(!fullscreen_);
            break;
        case KeyAction::SaveScreen: {
            console.keyboard.SignalKeyDown();
            const auto path =
                capture::SaveScreen(console.adapter, capture::CaptureFolder(options_.captureDir));
            // A capture that fails is said at once; the catalogue goes on, and its exit
            // status says at the end that a file could not be written.
            if (path) {
                std::fprintf(stderr, "%s: Print Screen: saved %s\n", program_invocation_short_name,
                             path->c_str());
            } else {
                std::fprintf(stderr, "%s: Print Screen: %s\n", program_invocation_short_name,
                             path.Error().c_str());
                captureFailed_ = true;
            }
            break;
        }
        case KeyAction::WaitForText:
            break;
        }
    }

    bool BlinkVisible() const { return (SDL_GetTicks64() / pc::kBlinkPhaseMs) % 2 == 0; }

    // Whether any text cell blinks: only then does the blink phase call for new frames.
    // Looked at again only when the adapter's generation moves.
    bool AnyCellBlinks(const pc::VideoAdapter &adapter) {
        if (adapter.Generation() != blinkCheckedGeneration_) {
            blinkCheckedGeneration_ = adapter.Generation();
            anyCellBlinks_ = pc::AnyTextCellBlinks(adapter);
        }
        return anyCellBlinks_;
    }

    // How long the thread may sleep before it has something to draw.
    uint32_t SleepMs(const pc::Console &console) {
        const uint64_t now = SDL_GetTicks64();
        uint64_t sleep = kLongestSleepMs;
        if (framePending_)
            sleep = std::min(sleep,
                             lastPresentMs_ + frameMs_ > now ? lastPresentMs_ + frameMs_ - now : 0);
        if (AnyCellBlinks(console.adapter))
            sleep = std::min(sleep, pc::kBlinkPhaseMs - now % pc::kBlinkPhaseMs);
        return static_cast<uint32_t>(sleep);
    }

    void PresentIfDue(const pc::Console &console) {
        const pc::VideoAdapter &adapter = console.adapter;
        const bool blink = AnyCellBlinks(adapter) ? BlinkVisible() : true;
        const bool changed =
            needsRepaint_ || adapter.Generation() != shownGeneration_ || blink != shownBlink_;
        if (!changed)
            return;
        const uint64_t now = SDL_GetTicks64();
        if (lastPresentMs_ != 0 && now < lastPresentMs_ + frameMs_) {
            framePending_ = true;
            return;
        }
        shownGeneration_ = adapter.Generation();
        shownBlink_ = blink;
        needsRepaint_ = false;
        framePending_ = false;
        lastPresentMs_ = now;
        Draw(adapter, blink);
    }

    void Draw(const pc::VideoAdapter &adapter, bool blink) {
        int width = 0, height = 0;
        pc::RenderRgb(adapter, rgb_, width, height, blink);
        if (!texture_ || width != textureW_ || height != textureH_) {
            if (texture_)
                SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
            textureW_ = width;
            textureH_ = height;
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (texture_) {
            SDL_UpdateTexture(texture_, nullptr, rgb_.data(), width * 3);
            const SDL_Rect target = Target();
            SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        }
        SDL_RenderPresent(renderer_);
#if defined(ORLAVE_BENCH_HOOKS)
        if (!firstFrameStamped_)
            StampFirstFrame();
#endif
    }

#if defined(ORLAVE_BENCH_HOOKS)
    // Only in the benchmark build (bench/CMakeLists.txt), never in a shipped program: for
    // bench/window-start.sh, when ORLAVE_FIRST_FRAME_STAMP names a file that does not exist
    // yet, the wall-clock time of the first frame presented, in nanoseconds, is written to
    // it as a new file (never through a link, never over an existing file).
    void StampFirstFrame() {
        firstFrameStamped_ = true;
        const char *file = std::getenv("ORLAVE_FIRST_FRAME_STAMP");
        if (!file || !*file)
            return;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        char line[32];
        const int length =
            std::snprintf(line, sizeof line, "%lld\n",
                          static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        const int out = ::open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0)
            return;
        [[maybe_unused]] const ssize_t written = ::write(out, line, static_cast<size_t>(length));
        ::close(out);
    }
#endif

    // The 4:3 rectangle at the largest whole scale of 640 x 480 that fits the output; a
    // 640 x 400 or 320 x 200 frame is stretched into it as a monitor did.
    SDL_Rect Target() const {
        int outW = 0, outH = 0;
        SDL_GetRendererOutputSize(renderer_, &outW, &outH);
        const int scale = std::min(outW / kScreenWidth, outH / kScreenHeight);
        int w = kScreenWidth * scale, h = kScreenHeight * scale;
        if (scale < 1) { // a window smaller than the screen: the largest 4:3 that fits
            w = std::min(outW, outH * 4 / 3);
            h = w * 3 / 4;
        }
        return SDL_Rect{(outW - w) / 2, (outH - h) / 2, w, h};
    }

    pc::MachineOptions options_;
    bool videoStarted_ = false;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int textureW_ = 0, textureH_ = 0;
    int windowW_ = kScreenWidth, windowH_ = kScreenHeight;
    bool fullscreen_ = false;
    bool captureFailed_ = false; // a Print Screen capture could not be written
    std::vector<uint8_t> rgb_;
    uint64_t startMs_ = 0;
    uint64_t frameMs_ = 16;
    uint64_t lastPresentMs_ = 0;
    uint64_t shownGeneration_ = ~uint64_t{0};
    bool shownBlink_ = true;
#if defined(ORLAVE_BENCH_HOOKS)
    bool firstFrameStamped_ = false;
#endif
    bool needsRepaint_ = true;
    bool framePending_ = false;
    bool dropNextText_ = false;
    uint64_t blinkCheckedGeneration_ = ~uint64_t{0};
    bool anyCellBlinks_ = false;
    BellPlayer bell_;
};

} // namespace

std::unique_ptr<pc::Backend> MakeSdlBackend(const pc::MachineOptions &options) {
    return std::make_unique<SdlBackend>(options);
}

} // namespace backends::window
