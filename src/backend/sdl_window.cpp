#include "backend/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "backend/program_name.h"
#include "backend/thread_priority.h"
#include "backend/x11_display.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/interrupt.h"
#include "platform/keyboard.h"
#include "platform/presentation.h"

namespace backend {
namespace {
constexpr const char* Title = "Quarzic Hollowgrind ZiNGoS";
// While a key is waited for: the last screen stays for one with nothing on it that says so, and
// a message may not say it either. ASCII alone: SDL converts a title to the locale's characters
// for the window system, and the program runs in the C locale.
constexpr const char* KeyAwaitedTitle = "Quarzic Hollowgrind ZiNGoS - press a key";
constexpr const char* CloseKeyAwaitedTitle = "Quarzic Hollowgrind ZiNGoS - press a key to close";
constexpr std::int64_t TimerFrameNs = 1000000000LL / 70;  // pacing without vsync
// How long a key wait leaves the terminal unasked where its input cannot be waited on with the
// window's (not on X, or while the process is in the background).
constexpr int KeyPollMs = 20;
// A window manager shows a new window within milliseconds; one that has not after this never will.
constexpr int ShowTimeoutMs = 5000;
// The pointer over the picture hides once it has rested this long.
constexpr std::int64_t PointerRestNs = 2000000000LL;

bool IsModifier(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
        case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_MODE:
            return true;
        default:
            return false;
    }
}

// A graphics card shows itself as a DRM device. Without one, GL could only rasterise on the
// processor, so it is not even loaded.
bool HasGraphicsDevice() {
    DIR* dri = opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (const dirent* entry = readdir(dri))
        if (std::strncmp(entry->d_name, "card", 4) == 0 || std::strncmp(entry->d_name, "renderD", 7) == 0)
            found = true;
    closedir(dri);
    return found;
}

// A GL driver that rasterises on the processor (Mesa's llvmpipe or softpipe: a virtual machine
// with a DRM device but no graphics card) spends several times what scaling here needs.
bool RastersOnProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = getString ? getString(GL_RENDERER) : nullptr;
    if (!name) return false;
    const std::string_view description(reinterpret_cast<const char*>(name));
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (description.find(software) != std::string_view::npos) return true;
    return false;
}

// A non-empty value, or none.
const char* Named(const char* value) { return value && *value ? value : nullptr; }

// Why neither variable names a display.
std::string NoDisplayReason() {
    const auto state = [](const char* name) { return SDL_getenv(name) ? " is empty" : " is not set"; };
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return std::string("DISPLAY") + state("DISPLAY") + " and WAYLAND_DISPLAY" + state("WAYLAND_DISPLAY");
}

// Without a session bus, D-Bus's library starts one for the display (dbus-launch --autolaunch) when
// SDL's video start asks for it (for the screen saver and input methods), and that bus outlives
// the program. An address of a kind D-Bus does not know makes those calls fail at once instead.
void StartNoSessionBus() {
    if (Named(SDL_getenv("DBUS_SESSION_BUS_ADDRESS"))) return;
    if (const char* runtime = Named(SDL_getenv("XDG_RUNTIME_DIR"))) {
        struct stat bus;
        if (::stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)) return;
    }
    SDL_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// The window gives the program key presses, never text, so the input method needs no Compose
// table; Xlib's (and xkbcommon's, on Wayland) would otherwise read the locale's whole table as
// SDL's video starts, a quarter of the time to the first text. An empty file is an empty table.
void SkipComposeTable() { SDL_setenv("XCOMPOSEFILE", "/dev/null", 1); }

// One line of the program's own on standard error, at the start of a line in the terminal even
// when the text screen's mirror left the cursor in a row there.
void Report(const std::string& message) {
    const platform::TextScreen& screen = platform::TheConsole();
    const bool midRow = screen.MirrorMode() == platform::TextScreen::Mirror::Terminal && ::isatty(STDERR_FILENO) &&
                        (screen.WhereX() > 1 || !screen.Row(screen.WhereY()).empty());
    std::fprintf(stderr, "%s%s: %s\n", midRow ? "\n" : "", backend::ProgramName(), message.c_str());
}

SDL_Rect Letterbox(int outW, int outH) {
    const platform::Box box = platform::FitFourByThree(outW, outH);
    return {box.x, box.y, box.width, box.height};
}
}  // namespace

bool SdlWindow::TryOpen(std::string& error) { return Connect(error) && OpenWindow(error); }

bool SdlWindow::Connect(std::string& error) {
    const char* x11 = Named(SDL_getenv("DISPLAY"));
    const char* wayland = Named(SDL_getenv("WAYLAND_DISPLAY"));
    if (!SDL_getenv("SDL_VIDEODRIVER")) {
        if (!x11 && !wayland) {
            error = "no display to show it on (" + NoDisplayReason() + ")";
            return false;
        }
        // Only the systems the environment names: SDL would otherwise try Wayland without one (and
        // libwayland complains on stderr) and end up on a driver that draws nowhere.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? (wayland ? "x11,wayland" : "x11") : "wayland");
    }
    StartNoSessionBus();
    SkipComposeTable();
    // The class a dock matches to the desktop entry (its StartupWMClass, and on Wayland its id).
    // SDL reads these from the environment alone; one the user has set stays.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", "zingos", 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "net.vembry.zingos", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const char* driver = SDL_getenv("SDL_VIDEODRIVER");
        error = driver ? std::string("the video driver ") + driver + " does not start: " + SDL_GetError()
                       : std::string("the display ") + (x11 ? x11 : wayland) + " cannot be reached";
        return false;
    }
    return true;
}

bool SdlWindow::OpenWindow(std::string& error) {
    fullscreen_ = settings_.fullscreen;
    if (!MakeWindow() || !MakeRenderer()) {
        error = SDL_GetError();
        return false;
    }
    // Taken now, so that drawing later needs no memory the program might have run out of.
    picture_.reserve(backend::TextModeWidth * backend::TextModeHeight);
    shown_.reserve(backend::TextModeWidth * backend::TextModeHeight);
    changedRows_.reserve(backend::TextModeHeight);
    bands_.reserve(backend::TextModeHeight);
    if (renderer_) cardPixels_.reserve(backend::TextModeWidth * backend::TextModeHeight);
    WatchForDisplayLoss(window_);
    connection_ = DisplayConnection(window_);
    switch (ShowWindowWithin(window_, ShowTimeoutMs)) {
        case WindowShown::Yes:
            break;
        case WindowShown::TimedOut:
            error = "the window manager did not show it within " + std::to_string(ShowTimeoutMs / 1000) + " seconds";
            return false;
        case WindowShown::Interrupted:
            platform::Halt(platform::InterruptExitCode);
        case WindowShown::DisplayLost:
            lost_ = true;
            error = "the display went away";
            return false;
    }
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    seen_ = driver != "dummy" && driver != "offscreen";
    openedNs_ = platform::MonotonicNs();
    if (fullscreen_) SetFullscreen(window_, true);
    SDL_RaiseWindow(window_);
    pointerMovedNs_ = openedNs_;
    ShowPointer(!fullscreen_);
    return true;
}

void SdlWindow::Open() {
    std::string error;
    if (!Connect(error)) {
        platform::TheConsole().DropHeldOutput();
        Report("cannot open a window: " + error);
        platform::Halt(1);
    }
    // The display is there: what the program wrote meanwhile goes out now, not once the window is.
    platform::TheConsole().ReleaseOutput();
    if (!OpenWindow(error)) {
        Report("cannot open a window: " + error);
        platform::Halt(1);
    }
    platform::TheConsole().SetWatcher(this);
    ShowText();
}

bool SdlWindow::MakeWindow() {
    int w = 960, h = 720;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        // Leave room for the desktop's own bars when it is small.
        const int maxW = desktop.w * 9 / 10, maxH = desktop.h * 9 / 10;
        if (w > maxW || h > maxH) {
            const SDL_Rect fit = Letterbox(maxW, maxH);
            w = std::max(fit.w, 320);
            h = std::max(fit.h, 240);
        }
    }
    // Hidden until the renderer is made (which may make the window again), then shown by
    // ShowWindowWithin. Placed by the window manager, so that a second one does not cover the first.
    window_ = SDL_CreateWindow(Title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    return window_ != nullptr;
}

// A graphics card scales the picture; without one the processor scales it straight into the
// window's own surface.
bool SdlWindow::MakeRenderer() {
    const bool asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (asked || HasGraphicsDevice()) {
        const Uint32 vsyncFlag = settings_.uncapped ? 0 : SDL_RENDERER_PRESENTVSYNC;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsyncFlag);
        if (renderer_ && !asked && RastersOnProcessor(renderer_)) {
            // The window took the GL driver's visual; the surface goes on a fresh one.
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            SDL_DestroyWindow(window_);
            if (!MakeWindow()) return false;
        }
    }
    if (renderer_) return true;
    // The surface handed to the window system as it is, not through GL once more.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_GetWindowSurface(window_) != nullptr;
}

SdlWindow::~SdlWindow() {
    if (window_) {
        platform::TheConsole().SetWatcher(nullptr);
        ForgetDisplay();
    }
    // A display that went away takes nothing more: every call would only meet the broken connection.
    if (lost_) return;
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The display went away under the program: it ends through its normal shutdown, saying so.
bool SdlWindow::CheckDisplay() {
    if (lost_ || !DisplayWentAway()) return !lost_;
    lost_ = true;
    Report("the display went away; the show ends");
    platform::Halt(1);
}

void SdlWindow::SetMode(platform::VideoMode mode) {
    mode_ = mode;
    // The show's frames come on this thread: from its start they ask for the processor first.
    if (mode != platform::VideoMode::Text && !showBegun_) AskForPriority(Urgency::Picture);
    if (mode != platform::VideoMode::Text) showBegun_ = true;
    if (!Usable()) return;
    PumpEvents();
    if (mode == platform::VideoMode::Text) {
        ShowText();
    } else {
        nextFrameNs_ = 0;
        picture_.assign(FrameBytes, 0);  // the mode set cleared the screen
        colours_.fill(0xFF000000u);
        Present(ScreenWidth, ScreenHeight);
    }
}

void SdlWindow::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    if (!Usable()) return;
    SetFullscreen(window_, fullscreen_);
    if (fullscreen_) ShowPointer(false);
}

void SdlWindow::ShowPointer(bool shown) {
    if (shown == pointerShown_) return;
    pointerShown_ = shown;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// A motion event also comes when the window moves or changes size under a pointer at rest: only
// a pointer that moved on the screen shows again.
void SdlWindow::PointerMoved(int windowX, int windowY) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    x += windowX;
    y += windowY;
    if (x == pointerX_ && y == pointerY_) return;
    pointerX_ = x;
    pointerY_ = y;
    pointerMovedNs_ = platform::MonotonicNs();
    ShowPointer(true);
}

void SdlWindow::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                Close();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) Close();
                // What the window system showed may be gone or the wrong size: all of it again.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    redrawAll_ = true;
                break;
            case SDL_MOUSEMOTION:
                PointerMoved(e.motion.x, e.motion.y);
                break;
            case SDL_KEYDOWN: {
                const SDL_Keycode key = e.key.keysym.sym;
                const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
                // Alt+Enter as under DOS, F11 as desktop programs have it: neither is a key for the show.
                if ((enter && (e.key.keysym.mod & KMOD_ALT)) || key == SDLK_F11) {
                    if (!e.key.repeat) ToggleFullscreen();
                } else if (!IsModifier(key) && pendingKey_ < 0 && !(e.key.repeat && onlyNewKeys_)) {
                    pendingKey_ = key < 128 ? static_cast<int>(key) : 0;
                }
                break;
            }
            default:
                break;
        }
    }
    if (pointerShown_ && platform::MonotonicNs() - pointerMovedNs_ >= PointerRestNs) ShowPointer(false);
    CheckDisplay();
}

// Closing the window means quit. In the show (and at its exit screen) it is an interrupt, which
// ends the show through its exit screen as a key does and ends the wait there; before the show,
// where an interrupt would end the program at the next key asked for, it ends it at once.
void SdlWindow::Close() {
    if (closed_) return;
    closed_ = true;
    if (fullscreen_) SDL_SetWindowFullscreen(window_, 0);
    SDL_HideWindow(window_);
    platform::RequestInterrupt();
    if (!showBegun_) platform::Halt(platform::InterruptExitCode);
}

bool SdlWindow::PollKeyWaiting() {
    if (Usable()) PumpEvents();
    return closed_ || pendingKey_ >= 0;
}

int SdlWindow::TakeKey() {
    if (pendingKey_ >= 0) {
        const int key = pendingKey_;
        pendingKey_ = -1;
        return key;
    }
    return closed_ ? 27 : 0;  // a closed window reads as Escape
}

int SdlWindow::KeepLastScreen(int code) {
    if (platform::InterruptRequested()) return code;
    try {
        if (Usable()) PumpEvents();
        pendingKey_ = -1;
        // The key that ended the show may still be held: its repeats are no new key.
        onlyNewKeys_ = true;
        if (CanGiveKeys()) HintKey(KeyHint::Close);
        while (CanGiveKeys() && !PollKeyWaiting() && !platform::InterruptRequested()) WaitEvents(100);
    } catch (const platform::ProgramHalt& halt) {
        code = halt.code;
    }
    HintKey(KeyHint::None);
    return code;
}

void SdlWindow::HintKey(KeyHint hint) {
    if (hint == hint_ || !Usable()) return;
    hint_ = hint;
    SDL_SetWindowTitle(window_, hint == KeyHint::Key ? KeyAwaitedTitle : hint == KeyHint::Close ? CloseKeyAwaitedTitle : Title);
}

bool SdlWindow::CursorShown() const { return (platform::MonotonicNs() - openedNs_) / backend::CursorBlinkNs % 2 == 0; }

void SdlWindow::WaitEvents(int timeoutMs, int alsoFd) {
    if (!Usable()) return;
    if (mode_ == platform::VideoMode::Text) {
        // Up to the cursor's next blink.
        const std::int64_t sinceToggle = (platform::MonotonicNs() - openedNs_) % backend::CursorBlinkNs;
        timeoutMs = std::min<std::int64_t>(timeoutMs, (backend::CursorBlinkNs - sinceToggle) / 1000000 + 1);
    }
    // On the X connection itself: SDL's own wait wakes itself through a second connection, whose
    // message can reach a window that is already gone.
    if (connection_ >= 0) {
        pollfd events[2] = {{connection_, POLLIN, 0}, {alsoFd, POLLIN, 0}};
        poll(events, alsoFd >= 0 ? 2 : 1, timeoutMs);
    } else {
        SDL_WaitEventTimeout(nullptr, timeoutMs);
    }
    PumpEvents();
    // Drawn again only when the cursor blinked or the window system lost the picture.
    if (mode_ == platform::VideoMode::Text && (redrawAll_ || CursorShown() != cursorDrawn_)) ShowText();
}

void SdlWindow::TextChanged() {
    if (mode_ != platform::VideoMode::Text || !Usable()) return;
    PumpEvents();
    ShowText();
}

void SdlWindow::GraphicsTextDrawn(const std::uint8_t* screen) {
    if (mode_ != platform::VideoMode::Graphics) return;
    ShowPicture(screen, platform::TheDac());
}

void SdlWindow::ShowText() {
    if (!Usable()) return;
    picture_.resize(backend::TextModeWidth * backend::TextModeHeight);
    cursorDrawn_ = CursorShown();
    backend::DrawTextMode(platform::TheConsole(), cursorDrawn_, picture_.data());
    std::copy_n(backend::TextModeColours(), colours_.size(), colours_.begin());
    Present(backend::TextModeWidth, backend::TextModeHeight);
}

bool SdlWindow::EnsureScaleTarget(int width, int height) {
    if (scaled_ && width == scaledW_ && height == scaledH_) return true;
    if (scaled_) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    scaledW_ = width;
    scaledH_ = height;
    if (!scaled_) return false;
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    return true;
}

void SdlWindow::ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) {
    if (!ShowPicture(screen, dac)) return;
    presentedNs_ = platform::MonotonicNs();
    PaceFrame();
}

bool SdlWindow::ShowPicture(const std::uint8_t* screen, const platform::Dac& dac) {
    if (!Usable()) return false;
    colours_ = platform::DacColours(dac);
    picture_.assign(screen, screen + FrameBytes);
    PumpEvents();
    Present(ScreenWidth, ScreenHeight);
    return true;
}

// Hands the picture to the window system, as far as it differs from the one shown before.
void SdlWindow::Present(int width, int height) {
    if (!Usable()) return;
    const std::size_t rowPixels = static_cast<std::size_t>(width);
    if (width != shownW_ || height != shownH_) {
        shown_.assign(rowPixels * height, 0);
        shownW_ = width;
        shownH_ = height;
        redrawAll_ = true;
    }
    changedRows_.assign(static_cast<std::size_t>(height), 1);
    bool any = redrawAll_ || colours_ != shownColours_;
    if (!any)
        for (int y = 0; y < height; ++y) {
            changedRows_[y] = std::memcmp(&picture_[y * rowPixels], &shown_[y * rowPixels], rowPixels) != 0;
            any = any || changedRows_[y];
        }
    if (!any) return;
    picture_.swap(shown_);
    shownColours_ = colours_;
    if (renderer_)
        PresentByCard(width, height);
    else if (!PresentToSurface(width, height))
        return;
    redrawAll_ = false;
    CheckDisplay();
}

backend::IndexedPicture SdlWindow::Shown() const { return {shown_.data(), shownColours_.data(), shownW_, shownH_}; }

bool SdlWindow::PresentToSurface(int width, int height) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    const SDL_Rect box = Letterbox(surface->w, surface->h);
    if (box.w <= 0 || box.h <= 0) return false;
    const bool all = redrawAll_ || surface->w != surfaceW_ || surface->h != surfaceH_;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    if (all) {
        std::fill(changedRows_.begin(), changedRows_.end(), 1);
        const SDL_Rect bars[4] = {{0, 0, surface->w, box.y},
                                  {0, box.y + box.h, surface->w, surface->h - box.y - box.h},
                                  {0, box.y, box.x, box.h},
                                  {box.x + box.w, box.y, surface->w - box.x - box.w, box.h}};
        SDL_FillRects(surface, bars, 4, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    const auto& bands = scaler_.ChangedBands(width, height, box.w, box.h, changedRows_);
    if (SDL_LockSurface(surface) != 0) return false;
    auto* target = static_cast<std::uint8_t*>(surface->pixels) + box.y * surface->pitch +
                   box.x * surface->format->BytesPerPixel;
    // Straight into a surface laid out like the pixels here (X11's usual one), else through a copy.
    const bool direct =
        surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    std::vector<std::uint32_t> scaled(direct ? 0 : static_cast<std::size_t>(box.w) * box.h);
    bands_.clear();
    for (const auto& [top, bottom] : bands) {
        if (direct) {
            scaler_.Scale(Shown(), box.w, box.h, top, bottom, target, surface->pitch);
        } else {
            scaler_.Scale(Shown(), box.w, box.h, top, bottom, reinterpret_cast<std::uint8_t*>(scaled.data()),
                          box.w * 4);
            SDL_ConvertPixels(box.w, bottom - top, SDL_PIXELFORMAT_ARGB8888,
                              &scaled[static_cast<std::size_t>(top) * box.w], box.w * 4, surface->format->format,
                              target + top * surface->pitch, surface->pitch);
        }
        bands_.push_back({box.x, box.y + top, box.w, bottom - top});
    }
    SDL_UnlockSurface(surface);
    if (all)
        SDL_UpdateWindowSurface(window_);
    else
        SDL_UpdateWindowSurfaceRects(window_, bands_.data(), static_cast<int>(bands_.size()));
    return true;
}

void SdlWindow::PresentByCard(int width, int height) {
    cardPixels_.resize(shown_.size());
    backend::ExpandIndexed(shown_.data(), shownColours_.data(), static_cast<int>(shown_.size()), cardPixels_.data());
    if (!frame_ || width != frameW_ || height != frameH_) {
        if (frame_) SDL_DestroyTexture(frame_);
        frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        frameW_ = width;
        frameH_ = height;
        if (!frame_) return;
        SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    }
    SDL_UpdateTexture(frame_, nullptr, cardPixels_.data(), width * 4);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const SDL_Rect box = Letterbox(outW, outH);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Sharp-bilinear: a whole-number nearest-neighbour step, then linear filtering to the box.
    const int kx = std::max(1, box.w / width), ky = std::max(1, box.h / height);
    if (EnsureScaleTarget(width * kx, height * ky) && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &box);
    } else {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, frame_, nullptr, &box);
    }
    SDL_RenderPresent(renderer_);
}

void SdlWindow::PaceFrame() {
    if (settings_.uncapped) return;
    // With vsync the present already waited for the refresh; the 70 Hz timer then never bites.
    const std::int64_t now = platform::MonotonicNs();
    if (nextFrameNs_ > now) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(nextFrameNs_ - now));
        nextFrameNs_ += TimerFrameNs;
    } else {
        nextFrameNs_ = now + TimerFrameNs;
    }
}

bool WindowKeyboard::KeyWaiting() { return window_.PollKeyWaiting() || terminal_.KeyWaiting(); }

int WindowKeyboard::ReadKey() {
    int key = -1;  // none from the window: the terminal's
    for (;;) {
        if (window_.PollKeyWaiting()) {
            key = window_.TakeKey();
            break;
        }
        if (!window_.CanGiveKeys() || terminal_.KeyWaiting()) break;
        window_.HintKey(SdlWindow::KeyHint::Key);
        window_.WaitEvents(KeyPollMs, terminal_.InputDescriptor());
    }
    window_.HintKey(SdlWindow::KeyHint::None);
    return key >= 0 ? key : terminal_.ReadKey();
}

}  // namespace backend
