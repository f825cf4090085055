#pragma once
// The capture's display: every finished frame goes to the timeline and, inside the chosen window
// of show time, to a PNG picture; then the virtual clock moves on by one frame.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "capture_options.h"
#include "platform/clock.h"
#include "platform/display.h"

class CaptureDisplay : public platform::Display {
public:
    CaptureDisplay(const CaptureOptions& options, platform::VirtualClock& clock,
                   std::function<const char*()> partName, double expectedSeconds);
    ~CaptureDisplay() override;

    bool Open(std::string& error);
    void SetMode(platform::VideoMode) override {}
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override;

    long Frames() const { return frames_; }
    long Written() const { return written_; }
    bool Failed() const { return failed_; }
    // True once the frames after --to are reached: the show may stop.
    bool PastEnd() const { return pastEnd_; }
    void FinishProgress();

private:
    void Progress(double seconds);

    const CaptureOptions& options_;
    platform::VirtualClock& clock_;
    std::function<const char*()> partName_;
    double expectedSeconds_;
    std::FILE* timeline_ = nullptr;
    long frames_ = 0;
    long written_ = 0;
    bool failed_ = false;
    bool pastEnd_ = false;
    bool progress_ = false;
    std::int64_t startedNs_ = 0;
    std::int64_t lastProgressNs_ = 0;
};
