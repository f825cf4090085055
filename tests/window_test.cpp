// The window on SDL's dummy video driver: which key events reach the show, what closing does, and
// the picture the processor scales into the window's surface at sizes a desktop may give it, in
// graphics and in text mode.
// (tests/window_e2e.py shows the same on a real X server.)
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/console_font.h"
#include "backend/sdl_window.h"
#include "platform/console.h"
#include "platform/dac.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        ASSERT_TRUE(window.TryOpen(error)) << error;
        for (Uint32 id = 1; id < 1000 && !sdl; ++id) sdl = SDL_GetWindowFromID(id);
        ASSERT_NE(sdl, nullptr);
        dac.WriteIndex(1);
        for (std::uint8_t c : {63, 40, 10}) dac.WriteData(c);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) screen[y * 320 + x] = (x + y) % 2;  // a checkerboard
        window.SetMode(platform::VideoMode::Graphics);
    }

    void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(sdl);
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }

    // The window's surface after one frame at this size, as 0x00RRGGBB.
    std::vector<std::uint32_t> Shown(int width, int height, bool text = false) {
        int w = 0, h = 0;
        SDL_GetWindowSize(sdl, &w, &h);
        if (w != width || h != height) SDL_SetWindowSize(sdl, width, height);
        if (text)
            window.TextChanged();
        else
            window.ShowFrame(screen.data(), dac);
        SDL_Surface* surface = SDL_GetWindowSurface(sdl);
        EXPECT_EQ(surface->w, width);
        EXPECT_EQ(surface->h, height);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4);
        for (auto& p : pixels) p &= 0xFFFFFFu;
        return pixels;
    }

    backend::SdlWindow window;
    SDL_Window* sdl = nullptr;
    platform::Dac dac;
    std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(65536, 0);
};

TEST_F(WindowTest, ModifiersAndAltEnterAreNoKeyPressesAnyOtherKeyIs) {
    Key(SDLK_LSHIFT, KMOD_LSHIFT);
    Key(SDLK_RCTRL, KMOD_RCTRL);
    Key(SDLK_LALT, KMOD_LALT);
    EXPECT_FALSE(window.PollKeyWaiting());
    Key(SDLK_RETURN, KMOD_LALT);
    EXPECT_FALSE(window.PollKeyWaiting());
    EXPECT_TRUE(window.IsFullscreen());
    Key(SDLK_KP_ENTER, KMOD_RALT);
    EXPECT_FALSE(window.PollKeyWaiting());
    EXPECT_FALSE(window.IsFullscreen());

    Key(SDLK_a, KMOD_LSHIFT);
    Key(SDLK_b);
    EXPECT_TRUE(window.PollKeyWaiting());
    EXPECT_TRUE(window.PollKeyWaiting()) << "testing does not take the key";
    EXPECT_EQ(window.TakeKey(), 'a');
    Key(SDLK_RETURN);
    EXPECT_TRUE(window.PollKeyWaiting()) << "Enter without Alt is a key";
    EXPECT_EQ(window.TakeKey(), 13);
    Key(SDLK_F1);
    EXPECT_TRUE(window.PollKeyWaiting());
    EXPECT_EQ(window.TakeKey(), 0) << "a key outside ASCII";
}

TEST_F(WindowTest, ClosingHidesTheWindowAndStaysAKeyPress) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(sdl);
    SDL_PushEvent(&e);
    EXPECT_TRUE(window.PollKeyWaiting());
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
    EXPECT_EQ(window.TakeKey(), 27);
    EXPECT_TRUE(window.PollKeyWaiting()) << "every later part ends after its first frame";
    EXPECT_EQ(window.TakeKey(), 27);
}

// The text screen in the console font, 9x16 cells on 720x400 at 4:3: every text pixel in its
// colour at its middle, the line-drawing characters joined across the ninth column.
TEST_F(WindowTest, TextModeShowsTheTextScreenInTheConsoleFont) {
    platform::TextScreen& text = platform::TheConsole();
    text.Clear();
    text.WriteLn(" Select Your ZiNGoS Sound Card: ");
    text.Write("   2. Sound Bl\x91ster 1.0 \xc4\xc4\xb2");
    text.GotoXY(80, 25);  // the blinking cursor, out of the way
    window.SetMode(platform::VideoMode::Text);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN) << "the window is the monitor in text mode too";
    const int width = 2880, height = 2160;  // four screen pixels across a text pixel, 5.4 down
    const std::vector<std::uint32_t> shown = Shown(width, height, /*text=*/true);
    int wrong = 0, ink = 0;
    for (int ty = 0; ty < 400; ++ty)
        for (int tx = 0; tx < 720; ++tx) {
            const int column = tx / 9 + 1, row = ty / 16 + 1;
            if (column == 80 && row == 25) continue;
            const unsigned char c = text.Cell(column, row);
            const int bit = tx % 9 == 8 ? (c >= 0xC0 && c <= 0xDF ? 7 : -1) : tx % 9;
            const bool lit = bit >= 0 && (backend::ConsoleFont[c][ty % 16] >> (7 - bit) & 1);
            const int x = static_cast<int>((tx + 0.5) * width / 720);
            const int y = static_cast<int>((ty + 0.5) * height / 400);
            if (shown[static_cast<std::size_t>(y) * width + x] != (lit ? 0xAAAAAAu : 0u)) ++wrong;
            ink += lit;
        }
    EXPECT_EQ(wrong, 0) << "text pixels not in their colour at their middle";
    EXPECT_GT(ink, 500) << "the text is drawn at all";
    const auto& dash = backend::ConsoleFont[0xC4];
    int joined = 0;
    for (int y = 0; y < 16; ++y) joined += dash[y] & 1;
    EXPECT_GT(joined, 0) << "the font's line character reaches its eighth column";
}

// The largest 4:3 rectangle in the middle, black around it; inside, the middle of every VGA pixel in
// its DAC colour when a VGA pixel is at least two screen pixels wide and high.
TEST_F(WindowTest, PictureIsLetterboxedAtFourToThreeInItsColours) {
    struct Case {
        int width, height, boxX, boxY, boxW, boxH;
    };
    const Case cases[] = {
        {960, 720, 0, 0, 960, 720},    {1000, 600, 100, 0, 800, 600}, {700, 900, 0, 187, 700, 525},
        {1280, 1024, 0, 32, 1280, 960}, {643, 1, 321, 0, 1, 1},       {3, 2000, 0, 999, 3, 2},
        {319, 239, 0, 0, 318, 239},    {2561, 1441, 320, 0, 1921, 1441},
    };
    const std::uint32_t lit = 0xFFA228;  // (63, 40, 10) widened to eight bits
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<std::uint32_t> shown = Shown(c.width, c.height);
        const auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y) * c.width + x]; };
        int outside = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool inBox = x >= c.boxX && x < c.boxX + c.boxW && y >= c.boxY && y < c.boxY + c.boxH;
                if (!inBox && at(x, y) != 0) ++outside;
            }
        EXPECT_EQ(outside, 0) << "pixels outside the picture that are not black";
        if (c.boxW < 640 || c.boxH < 400) continue;
        int wrong = 0;
        for (int vy = 0; vy < 200; ++vy)
            for (int vx = 0; vx < 320; ++vx) {
                const int x = c.boxX + static_cast<int>((vx + 0.5) * c.boxW / 320);
                const int y = c.boxY + static_cast<int>((vy + 0.5) * c.boxH / 200);
                if (at(x, y) != ((vx + vy) % 2 ? lit : 0u)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "VGA pixels not in their colour at their middle";
    }
}

}  // namespace

namespace {
// Only the rows that changed are drawn again; what the window then holds is the whole new picture,
// the same as drawn afresh, at a size where rows blend (720 high) and where they do not (1000 high).
TEST_F(WindowTest, RedrawingTheChangedRowsGivesTheWholeNewPicture) {
    for (const auto& [width, height] : {std::pair{960, 720}, std::pair{1333, 1000}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) screen[y * 320 + x] = (x + y) % 2;
        Shown(width, height);
        for (int y = 50; y < 61; ++y)
            for (int x = 0; x < 320; ++x) screen[y * 320 + x] = x % 3 == 0;
        screen[199 * 320 + 5] ^= 1;
        const std::vector<std::uint32_t> changed = Shown(width, height);
        Shown(640, 480);
        EXPECT_EQ(Shown(width, height), changed);
    }
}
}  // namespace
