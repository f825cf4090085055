#include <emscripten.h>

#include <algorithm>

#include "backend/text_mode.h"
#include "platform/presentation.h"
#include "web_platform.h"

// Puts width x height RGBA pixels on the canvas, in the 4:3 box web_fit_box gives for its size.
EM_JS(void, web_draw, (const void* pixels, int width, int height), {
    Module.web.draw(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});
// Waits until a key comes or timeoutMs have passed.
EM_ASYNC_JS(void, web_wait_key, (int timeoutMs), { await Module.web.waitKey(timeoutMs); });
// Waits until the browser has drawn its next animation frame; that frame's time stamp on the show
// clock, in ms.
EM_ASYNC_JS(double, web_next_frame, (), { return await Module.web.nextFrame(); });

namespace web {
namespace {
// The progress bar's text is let out to the screen at most this often while the program computes.
constexpr std::int64_t TextYieldNs = 100000000;

// 0xFFRRGGBB as the canvas's bytes R, G, B, A.
std::uint32_t CanvasPixel(std::uint32_t argb) {
    return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}
}  // namespace

void CanvasDisplay::Open() {}

void CanvasDisplay::SetMode(platform::VideoMode mode) {
    mode_ = mode;
    if (mode == platform::VideoMode::Text) {
        ShowText();
    } else {
        // The mode set cleared the screen.
        const std::vector<std::uint8_t> black(FrameBytes, 0);
        std::array<std::uint32_t, 256> colours;
        colours.fill(0xFF000000u);
        Draw(black.data(), colours.data(), ScreenWidth, ScreenHeight);
    }
}

void CanvasDisplay::ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) {
    const auto colours = platform::DacColours(dac);
    Draw(screen, colours.data(), ScreenWidth, ScreenHeight);
    presentedNs_ = static_cast<std::int64_t>(web_next_frame() * 1e6);
    yieldedNs_ = presentedNs_;
}

void CanvasDisplay::TextChanged() {
    if (mode_ != platform::VideoMode::Text) return;
    ShowText();
    // The program may compute on for a while before it waits: the browser gets the screen now and
    // then (the start line at once), so that the text shows as it is written.
    const std::int64_t now = platform::TheClock().Nanoseconds();
    if (yieldedNs_ == 0 || now - yieldedNs_ >= TextYieldNs) {
        web_next_frame();
        yieldedNs_ = platform::TheClock().Nanoseconds();
    }
}

void CanvasDisplay::GraphicsTextDrawn(const std::uint8_t* screen) {
    if (mode_ != platform::VideoMode::Graphics) return;
    const auto colours = platform::DacColours(platform::TheDac());
    Draw(screen, colours.data(), ScreenWidth, ScreenHeight);
}

bool CanvasDisplay::CursorShown() const {
    return (platform::TheClock().Nanoseconds() - openedNs_) / backend::CursorBlinkNs % 2 == 0;
}

void CanvasDisplay::WaitAndBlink() {
    // Up to the cursor's next blink.
    web_wait_key(static_cast<int>(backend::CursorBlinkNs / 1000000) / 2);
    if (mode_ == platform::VideoMode::Text && CursorShown() != cursorDrawn_) ShowText();
}

void CanvasDisplay::ShowText() {
    if (openedNs_ == 0) openedNs_ = platform::TheClock().Nanoseconds();
    text_.resize(backend::TextModeWidth * backend::TextModeHeight);
    cursorDrawn_ = CursorShown();
    backend::DrawTextMode(platform::TheConsole(), cursorDrawn_, text_.data());
    Draw(text_.data(), backend::TextModeColours(), backend::TextModeWidth, backend::TextModeHeight);
}

void CanvasDisplay::Draw(const std::uint8_t* indexed, const std::uint32_t* colours, int width, int height) {
    std::array<std::uint32_t, 256> canvas;
    std::transform(colours, colours + 256, canvas.begin(), CanvasPixel);
    rgba_.resize(static_cast<std::size_t>(width) * height);
    std::transform(indexed, indexed + rgba_.size(), rgba_.begin(), [&canvas](std::uint8_t c) { return canvas[c]; });
    web_draw(rgba_.data(), width, height);
}

}  // namespace web

// The 4:3 box for a canvas of that size, as every display fits its picture: x, y, width, height.
extern "C" EMSCRIPTEN_KEEPALIVE const int* web_fit_box(int width, int height) {
    static int box[4];
    const platform::Box fit = platform::FitFourByThree(width, height);
    box[0] = fit.x;
    box[1] = fit.y;
    box[2] = fit.width;
    box[3] = fit.height;
    return box;
}
