#pragma once
// The monitor. In graphics mode a display shows the screen page through the DAC; in text mode it
// shows the text screen. A finished frame is handed over once per frame.
#include <cstdint>

#include "platform/dac.h"

// The screen every display shows: 320x200 pixels, one byte each, row by row.
constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;
constexpr int FrameBytes = ScreenWidth * ScreenHeight;

namespace platform {

enum class VideoMode { Text, Graphics };

class Display {
public:
    virtual ~Display() = default;
    // The options are read and the program goes on to a show: a display that needs a window opens
    // it here, or ends the program saying why.
    virtual void Open() {}
    virtual void SetMode(VideoMode mode) = 0;
    // The first 64000 bytes of the screen page, shown through the DAC.
    virtual void ShowFrame(const std::uint8_t* screen, const Dac& dac) = 0;
};

// Keeps nothing but the mode and a frame count: for tests and runs without a window.
class HeadlessDisplay : public Display {
public:
    void SetMode(VideoMode mode) override { mode_ = mode; }
    void ShowFrame(const std::uint8_t*, const Dac&) override { ++frames_; }
    VideoMode Mode() const { return mode_; }
    long Frames() const { return frames_; }

private:
    VideoMode mode_ = VideoMode::Text;
    long frames_ = 0;
};

// The installed machine's display (platform/machine.h).
Display& TheDisplay();

}  // namespace platform
