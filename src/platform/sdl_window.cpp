/*
 * Shows the 320x200 screen in an SDL window and feeds the window's keys to the program. Open
 * builds a hidden window, its renderer and the frame texture; SetMode shows or hides it. ShowFrame
 * then fills the texture, handles events, presents and waits for the next frame's time. PumpEvents
 * leaves at most one key in pendingKey_, which WindowKeyboard takes before it turns to the
 * terminal.
 */
#include "platform/sdl_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {
namespace {
constexpr const char* kTitle = "Quarzic Hollowgrind ZiNGoS";
constexpr int kFrameW = 320;
constexpr int kFrameH = 200;
// The division gives 14285714 ns, a little over 14 ms a frame.
constexpr std::int64_t kTimerFrameNs = 1000000000LL / 70;  // pacing without vsync

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keys that only modify others must not count as a key press, or holding Alt for Alt+Enter would
// already answer a wait for a key.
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

// The largest 4:3 rectangle inside the output, centred: black bars fill the rest.
SDL_Rect Letterbox(int outW, int outH) {
    SDL_Rect r;
    // An output wider than 4:3 is bound by its height: 1920x1080 gives a 1440x1080 box with 240
    // black columns on each side. Otherwise the width rules and the bars lie above and below.
    if (outW * 3 > outH * 4) {
        r.h = outH;
        r.w = outH * 4 / 3;
    } else {
        r.w = outW;
        r.h = outW * 3 / 4;
    }
    r.x = (outW - r.w) / 2;
    r.y = (outH - r.h) / 2;
    return r;
}
}  // namespace

// A false return leaves the reason in error and whatever was already created in the members, where
// the destructor finds and releases it.
bool SdlWindow::Open(const WindowSettings& settings, std::string& error) {
    fullscreen_ = settings.fullscreen;
    uncapped_ = settings.uncapped;
    const char* const noDisplay = "no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    // A driver named in SDL_VIDEODRIVER passes without a display, since offscreen and dummy need
    // none.
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("SDL_VIDEODRIVER")) {
        error = noDisplay;
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // SDL falls back to drawing nowhere when the display cannot be reached; only take that when asked.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
        error = "the display cannot be reached";
        return false;
    }
    int w = 960, h = 720;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        // Leave room for the desktop's own bars when it is small.
        const int maxW = desktop.w * 9 / 10, maxH = desktop.h * 9 / 10;
        // An 800x600 desktop leaves 720x540, so the default 960x720 shrinks to 720x540. The lower
        // bounds of 320 and 240 hold on tiny desktops even if the window then exceeds the room
        // left.
        if (w > maxW || h > maxH) {
            const SDL_Rect fit = Letterbox(maxW, maxH);
            w = std::max(fit.w, 320);
            h = std::max(fit.h, 240);
        }
    }
    // The window stays hidden until SetMode asks for graphics, so a program still in text mode
    // shows no empty window.
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    const Uint32 vsyncFlag = uncapped_ ? 0 : SDL_RENDERER_PRESENTVSYNC;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsyncFlag);
    // The software renderer is asked for no vsync, which leaves the pacing to the timer in
    // PaceFrame.
    if (!renderer_)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
        error = SDL_GetError();
        return false;
    }
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kFrameW,
                               kFrameH);
    if (!frame_) {
        error = SDL_GetError();
        return false;
    }
    // Nearest sampling keeps pixel edges hard in the whole-number enlargement that Present does
    // first.
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    return true;
}

SdlWindow::~SdlWindow() {
    // Textures go before their renderer, because destroying a renderer frees its textures too and
    // their pointers would then dangle.
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::SetMode(VideoMode mode) {
    if (!window_) return;
    if (mode == VideoMode::Graphics) {
        SDL_ShowWindow(window_);
        if (fullscreen_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_RaiseWindow(window_);
        shown_ = true;
        // A zero deadline is already past, so the first frame after a mode set is not delayed and
        // starts a new schedule.
        nextFrameNs_ = 0;
    } else {
        // Only the window leaves fullscreen; fullscreen_ keeps the choice for the next graphics
        // mode.
        if (fullscreen_) SDL_SetWindowFullscreen(window_, 0);
        SDL_HideWindow(window_);
        shown_ = false;
    }
    PumpEvents();
}

void SdlWindow::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    // While the window is hidden only the flag changes, and SetMode applies it when the window is
    // next shown.
    if (shown_) SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlWindow::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                closed_ = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
                break;
            case SDL_KEYDOWN: {
                const SDL_Keycode key = e.key.keysym.sym;
                const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
                // Alt+Enter is used up here even when it auto-repeats, so holding it toggles once
                // and never reaches the program as Enter.
                if (enter && (e.key.keysym.mod & KMOD_ALT)) {
                    if (!e.key.repeat) ToggleFullscreen();
                } else if (!IsModifier(key) && pendingKey_ < 0) {
                    // The first key stays until TakeKey collects it, and later ones are dropped
                    // meanwhile. Codes from 128 up, such as SDL's arrow and function keys, are
                    // stored as 0, which still counts as a waiting key because only a negative
                    // value means none.
                    pendingKey_ = key < 128 ? static_cast<int>(key) : 0;
                }
                break;
            }
            default:
                break;
        }
    }
}

bool SdlWindow::PollKeyWaiting() {
    if (window_ && shown_) PumpEvents();
    // A closed window counts as a waiting key, so a loop that waits for one comes to an end.
    return closed_ || pendingKey_ >= 0;
}

int SdlWindow::TakeKey() {
    // A key pressed before the window closed is handed out first. After that each call answers 27,
    // as closed_ is not cleared here.
    if (pendingKey_ >= 0) {
        const int key = pendingKey_;
        pendingKey_ = -1;
        return key;
    }
    return closed_ ? 27 : 0;  // a closed window reads as Escape
}

bool SdlWindow::EnsureScaleTarget(int width, int height) {
    // The target is kept from frame to frame and made anew only when the whole-number size
    // changes, as after a resize. If creation fails scaled_ is null, so the next frame tries
    // again.
    if (scaled_ && width == scaledW_ && height == scaledH_) return true;
    if (scaled_) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    scaledW_ = width;
    scaledH_ = height;
    if (!scaled_) return false;
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    return true;
}

void SdlWindow::ShowFrame(const std::uint8_t* screen, const Dac& dac) {
    if (!window_ || !shown_) return;
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (Uint32{Dac::To8Bit(dac.Component(i, 0))} << 16) |
                     (Uint32{Dac::To8Bit(dac.Component(i, 1))} << 8) | Dac::To8Bit(dac.Component(i, 2));
    void* pixels = nullptr;
    int pitch = 0;
    // If the lock fails the texture keeps its earlier picture, which is presented again.
    if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < kFrameH; ++y) {
            // The pitch is in bytes and may exceed 320 * 4, so rows are stepped through a byte
            // pointer.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < kFrameW; ++x) row[x] = colours[screen[y * kFrameW + x]];
        }
        SDL_UnlockTexture(frame_);
    }
    // Handling events with each frame lets closing and Alt+Enter work even while the program draws
    // without asking for keys.
    PumpEvents();
    Present();
    PaceFrame();
}

void SdlWindow::Present() {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const SDL_Rect box = Letterbox(outW, outH);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Sharp-bilinear: a whole-number nearest-neighbour step, then linear filtering to the box, so
    // every VGA pixel comes out the same size and no row or column looks doubled.
    const int kx = std::max(1, box.w / kFrameW), ky = std::max(1, box.h / kFrameH);
    // A 1440x1080 box gives steps of 4 and 5: the frame grows to 1280x1000 with hard edges, then
    // linear filtering stretches it to the box.
    if (EnsureScaleTarget(kFrameW * kx, kFrameH * ky) && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &box);
    } else {
        // Without a scale target the frame is stretched straight to the box, uneven pixels and
        // all, rather than not shown.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, frame_, nullptr, &box);
    }
    SDL_RenderPresent(renderer_);
}

void SdlWindow::PaceFrame() {
    if (uncapped_) return;
    // With vsync the present already waited for the refresh; the 70 Hz timer then never bites.
    const std::int64_t now = NowNs();
    // A frame on time moves the deadline by one period from the old deadline, so oversleeping does
    // not add up. A late frame restarts from now, so lost time is not made up in a burst of fast
    // frames.
    if (nextFrameNs_ > now) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(nextFrameNs_ - now));
        nextFrameNs_ += kTimerFrameNs;
    } else {
        nextFrameNs_ = now + kTimerFrameNs;
    }
}

bool WindowKeyboard::KeyWaiting() { return window_.PollKeyWaiting() || terminal_.KeyWaiting(); }

int WindowKeyboard::ReadKey() {
    // Asking the window first also pumps its events; the terminal is read only when the window has
    // no key and is not closed.
    if (window_.PollKeyWaiting()) return window_.TakeKey();
    return terminal_.ReadKey();
}

}  // namespace platform
