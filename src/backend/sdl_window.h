#pragma once
// The monitor on the desktop: an SDL2 window that shows, at 4:3, letterboxed and scaled
// sharp-bilinear, the text screen in text mode (720x400 in the console font, with its blinking
// cursor) and the screen page through the DAC in graphics mode. It is also a keyboard: any key but
// Alt+Enter and F11 (full screen on and off) counts as a key press. Closing the window is a quit.
// Only what changed since the last picture is drawn and handed to the window system.
#include <SDL2/SDL_rect.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/sharp_bilinear.h"
#include "backend/terminal.h"
#include "backend/text_mode.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace backend {

struct WindowSettings {
    bool fullscreen = false;
    bool uncapped = false;  // present as fast as frames come, for measurement
};

class SdlWindow : public platform::Display, public platform::TextWatcher {
public:
    SdlWindow() = default;
    explicit SdlWindow(const WindowSettings& settings) : settings_(settings) {}
    ~SdlWindow() override;

    // Opens the video system and the window, in text mode; false with a reason when there is no
    // display or the window is not shown within a few seconds. An interrupt while the window
    // manager is waited for ends the program.
    bool TryOpen(std::string& error);
    // The program goes on to a show: once the display answers, the console's held output is let
    // out, and the window opens and shows the text screen as it stands; without a display the held
    // output is dropped. Without a display or a window, the program ends with one line and code 1.
    void Open() override;
    void SetMode(platform::VideoMode mode) override;
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override;
    void TextChanged() override;
    void GraphicsTextDrawn(const std::uint8_t* screen) override;

    // Takes the window's events; true while a key press (or the close) is waiting.
    bool PollKeyWaiting();
    int TakeKey();
    // After the program's end: the last screen stays until a new key or the close (the key that
    // ended the show does not count), the title saying so meanwhile. Returns the exit code, 1 if
    // the display went away meanwhile.
    int KeepLastScreen(int code);
    // Waits for the window's events up to timeoutMs, the cursor blinking meanwhile; on X it ends as
    // soon as input arrives on alsoFd too (when that is not -1).
    void WaitEvents(int timeoutMs, int alsoFd = -1);
    // Open, not closed by the user, its display still there and someone to see it: it can give keys
    // (SDL's dummy and offscreen drivers show nobody anything).
    bool CanGiveKeys() const { return Usable() && seen_; }
    // What the title says of a key the program waits for: nothing, that one is waited for, or
    // that one closes the last screen.
    enum class KeyHint { None, Key, Close };
    void HintKey(KeyHint hint);
    bool IsFullscreen() const { return fullscreen_; }
    void ToggleFullscreen();
    // When the last frame went to the screen (steady_clock, ns); 0 before the first.
    std::int64_t LastPresentedNs() const { return presentedNs_; }

private:
    bool Usable() const { return window_ && !closed_ && !lost_; }
    bool Connect(std::string& error);
    bool OpenWindow(std::string& error);
    bool MakeWindow();
    bool MakeRenderer();
    void PumpEvents();
    void Close();
    bool CheckDisplay();
    void ShowText();
    // The graphics page in the DAC's colours, shown at once (no pacing); false when the window is
    // gone.
    bool ShowPicture(const std::uint8_t* screen, const platform::Dac& dac);
    void Present(int width, int height);
    backend::IndexedPicture Shown() const;
    bool PresentToSurface(int width, int height);
    void PresentByCard(int width, int height);
    void PaceFrame();
    bool EnsureScaleTarget(int width, int height);
    bool CursorShown() const;
    void ShowPointer(bool shown);
    void PointerMoved(int windowX, int windowY);

    WindowSettings settings_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    platform::VideoMode mode_ = platform::VideoMode::Text;
    bool showBegun_ = false;  // the screen was in graphics mode once
    // The picture being made (the frame, or the text screen), a colour number a pixel, and the one
    // last handed over, which trade places with their colours: only what differs from the last
    // one is drawn again.
    std::vector<std::uint8_t> picture_, shown_;
    std::array<std::uint32_t, 256> colours_{}, shownColours_{};  // 0xAARRGGBB
    std::vector<char> changedRows_;  // of the picture being handed over, which rows differ from shown_
    std::vector<SDL_Rect> bands_;    // where the window changed
    std::vector<std::uint32_t> cardPixels_;  // the picture in its colours, for the graphics card
    int shownW_ = 0, shownH_ = 0, surfaceW_ = 0, surfaceH_ = 0;
    bool redrawAll_ = true;
    // Scaled by the graphics card:
    SDL_Texture* frame_ = nullptr;   // the picture, nearest
    SDL_Texture* scaled_ = nullptr;  // whole-number multiple of the picture, filtered linearly
    int frameW_ = 0, frameH_ = 0, scaledW_ = 0, scaledH_ = 0;
    // Scaled here, straight into the window's surface:
    backend::SharpBilinearScaler scaler_;
    bool fullscreen_ = false;
    KeyHint hint_ = KeyHint::None;
    int pendingKey_ = -1;
    bool onlyNewKeys_ = false;  // a held key's repeats are not taken
    bool closed_ = false;
    bool lost_ = false;
    bool seen_ = false;
    int connection_ = -1;  // the X connection's descriptor, where the window's events arrive
    std::int64_t nextFrameNs_ = 0;
    std::int64_t openedNs_ = 0;  // the cursor's blink counts from here
    bool cursorDrawn_ = false;    // as the text screen was last drawn
    std::int64_t presentedNs_ = 0;
    // The mouse pointer over the window: hidden in full screen and once it rests.
    bool pointerShown_ = true;
    int pointerX_ = 0, pointerY_ = 0;  // on the screen, as last seen
    std::int64_t pointerMovedNs_ = 0;
};

// Keys from the window and from the terminal alike, the one waited for as the other. While the
// window can give keys, a terminal whose input has ended is simply not asked any more.
class WindowKeyboard : public platform::Keyboard {
public:
    WindowKeyboard(SdlWindow& window, TerminalKeyboard& terminal) : window_(window), terminal_(terminal) {}
    bool KeyWaiting() override;
    int ReadKey() override;

private:
    SdlWindow& window_;
    TerminalKeyboard& terminal_;
};

}  // namespace backend
