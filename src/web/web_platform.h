#pragma once
// The machine in a web page: the canvas as the display, the page's keys and taps as the keyboard,
// Web Audio as the sound device, and a clock that stands still while the page is hidden. The
// browser's side of each is in page.js; this is the only code that includes emscripten's headers.
#include <cstdint>
#include <vector>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"

namespace web {

// performance.now() less the time the page spent hidden, in ns: the clock the part clock, the
// music's answers and the presentation times share. While the page is hidden the show pauses,
// picture and music together (page.js suspends the sound), so that it goes on where it was left.
class ShowClock : public platform::Clock {
public:
    std::int64_t Nanoseconds() override;
};

// The canvas: the text screen in the console font (720x400, its cursor blinking while a key is
// waited for) and frames through the DAC, each shown at 4:3 and scaled sharp-bilinear. A frame
// waits until the browser has drawn it with its next animation frame, whose time stamp is when it
// reached the screen.
class CanvasDisplay : public platform::Display, public platform::TextWatcher {
public:
    void Open() override;
    void SetMode(platform::VideoMode mode) override;
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override;
    void TextChanged() override;
    void GraphicsTextDrawn(const std::uint8_t* screen) override;
    // Waits a while for a key, then draws the text screen again if its cursor blinked meanwhile.
    void WaitAndBlink();
    platform::VideoMode Mode() const { return mode_; }
    std::int64_t LastPresentedNs() const { return presentedNs_; }

private:
    void ShowText();
    void Draw(const std::uint8_t* indexed, const std::uint32_t* colours, int width, int height);
    bool CursorShown() const;

    platform::VideoMode mode_ = platform::VideoMode::Text;
    std::vector<std::uint32_t> rgba_;
    std::vector<std::uint8_t> text_;
    std::int64_t presentedNs_ = 0;
    std::int64_t openedNs_ = 0;
    std::int64_t yieldedNs_ = 0;
    bool cursorDrawn_ = false;
};

// Keys as the DOS program reads them (page.js turns the browser's keys into its bytes); a tap or a
// click is a key too. While the sound menu waits, the page offers its keys 1 and 7 as buttons.
class PageKeyboard : public platform::Keyboard {
public:
    explicit PageKeyboard(CanvasDisplay& display) : display_(display) {}
    bool KeyWaiting() override;
    int ReadKey() override;

private:
    CanvasDisplay& display_;
};

// Web Audio: an AudioContext at the kit's rate; the page renders the player's frames into the queue
// of an AudioWorklet on the browser's audio thread (a ScriptProcessor where there is none). The
// frame heard is found from the output's time stamp (AudioContext.getOutputTimestamp) and the
// context frame at which the output began each run of the stream.
class WebAudioOutput : public platform::AudioOutput {
public:
    bool Open(int rate, int bufferFrames, platform::ModulePlayer& player) override;
    int Rate() const override { return rate_; }
    void Start() override;
    void Stop() override;
    void Close() override;
    std::uint64_t HeardFrame() override;
    // Fills the node's next block: frames stereo frames, 16-bit, interleaved.
    const std::int16_t* Render(int frames);

private:
    platform::ModulePlayer* player_ = nullptr;
    int rate_ = 0;
    std::vector<std::int16_t> block_;
};

}  // namespace web
