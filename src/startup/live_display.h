#pragma once
// The live program's display: frames go on to the window; the kit is told how long a frame takes
// from its first music question to the screen, so that it answers for the sound heard when the
// frame is seen; and with --timeline FILE one line goes out per frame that reached the screen:
//   frame,presented_ns,part,order,row,ticks,answered_ns
// with the time it got there on the monotonic clock and the music position it was drawn from (the
// kit's last answer before it, given at answered_ns), each line written as soon as its frame is
// there. The columns are demo-capture's where they mean the same; presented_ns takes the place of
// its show-time seconds.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/display.h"
#include "sound/real_music_kit.h"

class LiveDisplay : public platform::Display {
public:
    // presentedNs: when the window last put a frame on the screen (steady_clock, ns).
    LiveDisplay(platform::Display& window, std::function<std::int64_t()> presentedNs, RealMusicKit& kit)
        : window_(window), presentedNs_(std::move(presentedNs)), kit_(kit) {}
    ~LiveDisplay() override;

    // The timeline goes to file, which is the display's to close from now on.
    void WriteTimelineTo(std::FILE* file);
    // False when a line could not be written; TimelineError() then says why (an errno value).
    bool CloseTimeline();
    int TimelineError() const { return timelineErr_; }

    void Open() override { window_.Open(); }
    void SetMode(platform::VideoMode mode) override { window_.SetMode(mode); }
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override;

private:
    platform::Display& window_;
    std::function<std::int64_t()> presentedNs_;
    RealMusicKit& kit_;
    std::FILE* timeline_ = nullptr;
    int timelineErr_ = 0;  // of the first write or close that failed
    long frames_ = 0;
    std::int64_t lastNs_ = 0;
    double leadNs_ = 0;  // from the first question to the screen, averaged over the last frames
};
