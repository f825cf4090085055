#pragma once
// The show on the desktop: an SDL2 window that shows the screen page through the DAC at 4:3,
// letterboxed, scaled sharp-bilinear. It is also the keyboard while graphics are up: any key but
// Alt+Enter (full screen on and off) counts as a key press, and so does closing the window.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

// One target pixel of sharp-bilinear scaling: source pixels first and second, mixed by
// weight/256 of the second.
struct SharpBilinearStep {
    std::uint16_t first, second, weight;
};

struct WindowSettings {
    bool fullscreen = false;
    bool uncapped = false;  // present as fast as frames come, for measurement
};

class SdlWindow : public Display {
public:
    // Opens the video system and a hidden window; false with a reason when there is no display.
    bool Open(const WindowSettings& settings, std::string& error);
    ~SdlWindow() override;

    void SetMode(VideoMode mode) override;
    void ShowFrame(const std::uint8_t* screen, const Dac& dac) override;

    // Takes the window's events; true while a key press (or the close) is waiting for the show.
    bool PollKeyWaiting();
    int TakeKey();
    bool IsFullscreen() const { return fullscreen_; }
    void ToggleFullscreen();

private:
    bool MakeWindow();
    bool MakeRenderer();
    void PumpEvents();
    void Close();
    void PresentScaledByCard();
    void PresentScaledHere();
    void PaceFrame();
    bool EnsureScaleTarget(int width, int height);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::array<std::uint32_t, 320 * 200> rgb_{};  // the frame through the DAC
    // Scaled by the graphics card:
    SDL_Texture* frame_ = nullptr;   // 320x200, nearest
    SDL_Texture* scaled_ = nullptr;  // whole-number multiple of the frame, filtered linearly
    int scaledW_ = 0, scaledH_ = 0;
    // Scaled here, into the window's surface:
    std::vector<SharpBilinearStep> columnSteps_, rowSteps_;
    std::vector<std::uint32_t> widenedRows_;  // every VGA row at the box's width
    std::vector<std::uint32_t> boxPixels_;
    int boxW_ = 0, boxH_ = 0;
    bool fullscreen_ = false;
    bool uncapped_ = false;
    bool shown_ = false;
    int pendingKey_ = -1;
    bool closed_ = false;
    std::int64_t nextFrameNs_ = 0;
};

// While graphics are up keys come from the window and from the terminal alike; in text mode the
// window is hidden and keys come from the terminal.
class WindowKeyboard : public Keyboard {
public:
    WindowKeyboard(SdlWindow& window, Keyboard& terminal) : window_(window), terminal_(terminal) {}
    bool KeyWaiting() override;
    int ReadKey() override;

private:
    SdlWindow& window_;
    Keyboard& terminal_;
};

}  // namespace platform
