#include "backend/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {
namespace {
constexpr const char* kTitle = "Quarzic Hollowgrind ZiNGoS";
constexpr int kFrameW = 320;
constexpr int kFrameH = 200;
constexpr std::int64_t kTimerFrameNs = 1000000000LL / 70;  // pacing without vsync

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

// A GL driver that rasterises on the processor (Mesa's llvmpipe or softpipe: no graphics card, a
// virtual machine, Xvfb) spends several times what SDL's own software renderer needs for the picture.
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

// The largest 4:3 rectangle inside the output, centred: black bars fill the rest.
SDL_Rect Letterbox(int outW, int outH) {
    SDL_Rect r;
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

// (256 - weight) parts of a and weight parts of b, per 8-bit channel.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t rb = (((a & 0xFF00FFu) * (256 - weight) + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((a & 0x00FF00u) * (256 - weight) + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

// Sharp-bilinear along one axis, as a graphics card does it: the source widened by a whole factor
// k with nearest-neighbour, then sampled linearly at the middle of every target pixel (clamped at
// the edges). Only a target pixel near a source edge mixes two source pixels.
std::vector<SharpBilinearStep> SharpBilinearSteps(int source, int target) {
    const int k = std::max(1, target / source);
    const std::int64_t widened = std::int64_t{source} * k;
    std::vector<SharpBilinearStep> steps(static_cast<std::size_t>(target));
    for (int i = 0; i < target; ++i) {
        // u = (i + 1/2) * widened / target - 1/2 (at least 0), as a whole part and 256ths
        const std::int64_t numerator = std::max<std::int64_t>(0, (2 * std::int64_t{i} + 1) * widened - target);
        const std::int64_t denominator = 2 * std::int64_t{target};
        std::int64_t whole = numerator / denominator;
        std::int64_t weight = (((numerator % denominator) << 8) + target) / denominator;
        if (weight == 256) {
            ++whole;
            weight = 0;
        }
        const auto first = static_cast<std::uint16_t>(std::min<std::int64_t>(whole, widened - 1) / k);
        const auto second = static_cast<std::uint16_t>(std::min<std::int64_t>(whole + 1, widened - 1) / k);
        steps[i] = {first, second, static_cast<std::uint16_t>(first == second ? 0 : weight)};
    }
    return steps;
}
}  // namespace

bool SdlWindow::Open(const WindowSettings& settings, std::string& error) {
    fullscreen_ = settings.fullscreen;
    uncapped_ = settings.uncapped;
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (!SDL_getenv("SDL_VIDEODRIVER")) {
        if (!x11 && !wayland) {
            error = "no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
            return false;
        }
        // Only the systems the environment names: SDL would otherwise try Wayland without one (and
        // libwayland complains on stderr) and end up on a driver that draws nowhere.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? (wayland ? "x11,wayland" : "x11") : "wayland");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const char* driver = SDL_getenv("SDL_VIDEODRIVER");
        error = driver ? std::string("the video driver ") + driver + " does not start: " + SDL_GetError()
                       : std::string("the display ") + (x11 ? x11 : wayland) + " cannot be reached";
        return false;
    }
    if (!MakeWindow() || !MakeRenderer()) {
        error = SDL_GetError();
        return false;
    }
    return true;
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
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    return window_ != nullptr;
}

// A graphics card scales the picture; without one (no GL, or a GL that rasterises on the processor)
// the window's own surface takes the picture as the processor scales it.
bool SdlWindow::MakeRenderer() {
    const Uint32 vsyncFlag = uncapped_ ? 0 : SDL_RENDERER_PRESENTVSYNC;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsyncFlag);
    if (renderer_ && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && RastersOnProcessor(renderer_)) {
        // The window took the GL driver's visual; the surface goes on a fresh one.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        SDL_DestroyWindow(window_);
        if (!MakeWindow()) return false;
    }
    if (!renderer_) {
        // The surface handed to the window system as it is, not through GL once more.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        return SDL_GetWindowSurface(window_) != nullptr;
    }
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kFrameW,
                               kFrameH);
    if (!frame_) return false;
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    return true;
}

SdlWindow::~SdlWindow() {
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
        nextFrameNs_ = 0;
    } else {
        if (fullscreen_) SDL_SetWindowFullscreen(window_, 0);
        SDL_HideWindow(window_);
        shown_ = false;
    }
    PumpEvents();
}

void SdlWindow::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    if (shown_) SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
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
                break;
            case SDL_KEYDOWN: {
                const SDL_Keycode key = e.key.keysym.sym;
                const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
                if (enter && (e.key.keysym.mod & KMOD_ALT)) {
                    if (!e.key.repeat) ToggleFullscreen();
                } else if (!IsModifier(key) && pendingKey_ < 0) {
                    pendingKey_ = key < 128 ? static_cast<int>(key) : 0;
                }
                break;
            }
            default:
                break;
        }
    }
}

// The close is the show's key press; the rest of the show runs on unseen, as quickly as it can.
void SdlWindow::Close() {
    closed_ = true;
    if (fullscreen_) SDL_SetWindowFullscreen(window_, 0);
    SDL_HideWindow(window_);
    shown_ = false;
}

bool SdlWindow::PollKeyWaiting() {
    if (window_ && shown_) PumpEvents();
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

void SdlWindow::ShowFrame(const std::uint8_t* screen, const Dac& dac) {
    if (!window_ || !shown_) return;
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (Uint32{Dac::To8Bit(dac.Component(i, 0))} << 16) |
                     (Uint32{Dac::To8Bit(dac.Component(i, 1))} << 8) | Dac::To8Bit(dac.Component(i, 2));
    for (int i = 0; i < kFrameW * kFrameH; ++i) rgb_[i] = colours[screen[i]];
    PumpEvents();
    if (renderer_)
        PresentScaledByCard();
    else
        PresentScaledHere();
    PaceFrame();
}

void SdlWindow::PresentScaledByCard() {
    SDL_UpdateTexture(frame_, nullptr, rgb_.data(), kFrameW * 4);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const SDL_Rect box = Letterbox(outW, outH);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Sharp-bilinear: a whole-number nearest-neighbour step, then linear filtering to the box, so
    // every VGA pixel comes out the same size and no row or column looks doubled.
    const int kx = std::max(1, box.w / kFrameW), ky = std::max(1, box.h / kFrameH);
    if (EnsureScaleTarget(kFrameW * kx, kFrameH * ky) && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &box);
    } else {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, frame_, nullptr, &box);
    }
    SDL_RenderPresent(renderer_);
}

void SdlWindow::PresentScaledHere() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const SDL_Rect box = Letterbox(surface->w, surface->h);
    if (box.w <= 0 || box.h <= 0) return;
    if (box.w != boxW_ || box.h != boxH_) {
        columnSteps_ = SharpBilinearSteps(kFrameW, box.w);
        rowSteps_ = SharpBilinearSteps(kFrameH, box.h);
        widenedRows_.resize(static_cast<std::size_t>(kFrameH) * box.w);
        boxW_ = box.w;
        boxH_ = box.h;
    }
    // Across first, each VGA row once; then down, where most rows are plain copies.
    for (int y = 0; y < kFrameH; ++y) {
        const std::uint32_t* source = &rgb_[static_cast<std::size_t>(y) * kFrameW];
        std::uint32_t* row = &widenedRows_[static_cast<std::size_t>(y) * box.w];
        for (int x = 0; x < box.w; ++x) {
            const SharpBilinearStep& step = columnSteps_[x];
            row[x] = step.weight ? Blend(source[step.first], source[step.second], step.weight) : source[step.first];
        }
    }
    const SDL_Rect bars[4] = {{0, 0, surface->w, box.y},
                              {0, box.y + box.h, surface->w, surface->h - box.y - box.h},
                              {0, box.y, box.x, box.h},
                              {box.x + box.w, box.y, surface->w - box.x - box.w, box.h}};
    SDL_FillRects(surface, bars, 4, SDL_MapRGB(surface->format, 0, 0, 0));
    if (SDL_LockSurface(surface) != 0) return;
    // Straight into a surface laid out like the pixels here (X11's usual one), else through a copy.
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (!direct) boxPixels_.resize(static_cast<std::size_t>(box.w) * box.h);
    auto* target = static_cast<std::uint8_t*>(surface->pixels) + box.y * surface->pitch +
                   box.x * surface->format->BytesPerPixel;
    for (int y = 0; y < box.h; ++y) {
        const SharpBilinearStep& step = rowSteps_[y];
        const std::uint32_t* first = &widenedRows_[static_cast<std::size_t>(step.first) * box.w];
        const std::uint32_t* second = &widenedRows_[static_cast<std::size_t>(step.second) * box.w];
        std::uint32_t* row = direct ? reinterpret_cast<std::uint32_t*>(target + y * surface->pitch)
                                    : &boxPixels_[static_cast<std::size_t>(y) * box.w];
        if (step.weight)
            for (int x = 0; x < box.w; ++x) row[x] = Blend(first[x], second[x], step.weight);
        else
            std::memcpy(row, first, static_cast<std::size_t>(box.w) * 4);
    }
    if (!direct)
        SDL_ConvertPixels(box.w, box.h, SDL_PIXELFORMAT_ARGB8888, boxPixels_.data(), box.w * 4,
                          surface->format->format, target, surface->pitch);
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
}

void SdlWindow::PaceFrame() {
    if (uncapped_) return;
    // With vsync the present already waited for the refresh; the 70 Hz timer then never bites.
    const std::int64_t now = NowNs();
    if (nextFrameNs_ > now) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(nextFrameNs_ - now));
        nextFrameNs_ += kTimerFrameNs;
    } else {
        nextFrameNs_ = now + kTimerFrameNs;
    }
}

bool WindowKeyboard::KeyWaiting() { return window_.PollKeyWaiting() || terminal_.KeyWaiting(); }

int WindowKeyboard::ReadKey() {
    if (window_.PollKeyWaiting()) return window_.TakeKey();
    return terminal_.ReadKey();
}

}  // namespace platform
