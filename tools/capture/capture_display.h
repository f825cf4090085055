#pragma once
// The capture's display: every finished frame goes to the timeline and, inside the chosen window
// of show time, to a PNG picture; then the virtual clock moves on by one frame.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "backend/png.h"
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

    // The frames of the capture: those up to --to (the show's remaining frames after it are not).
    long Frames() const { return frames_; }
    // The numbers of the frames written as pictures, in order.
    const std::vector<long>& Written() const { return written_; }
    // The file a frame is written to.
    std::string FramePath(long frame) const;
    bool Failed() const { return failed_; }
    // True once the frames after --to are reached or a picture could not be written: the show may
    // stop, and the clock stands still from here on.
    bool PastEnd() const { return pastEnd_; }
    // Ends the progress line and the timeline; false if the timeline could not be written.
    bool Finish();

private:
    bool WantPicture(long frame, double seconds);
    // The bar at this much show time done; the last one is drawn however soon it follows.
    void Progress(double seconds, bool last);

    const CaptureOptions& options_;
    platform::VirtualClock& clock_;
    std::function<const char*()> partName_;
    double expectedSeconds_;
    platform::FrameWriter writer_;
    std::FILE* timeline_ = nullptr;
    long frames_ = 0;
    long firstInWindow_ = -1;
    std::vector<long> written_;
    bool failed_ = false;
    bool pastEnd_ = false;
    bool progress_ = false;
    std::int64_t startedNs_ = 0;
    std::int64_t lastProgressNs_ = 0;
};
