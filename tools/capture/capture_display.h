#pragma once
// The capture's display: every finished frame goes to the timeline and, inside the chosen window
// of show time, to a PNG picture written by the frame pipeline (and to the video, if one is made);
// then the virtual clock moves on by one frame.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture_options.h"
#include "frame_pipeline.h"
#include "platform/clock.h"
#include "platform/display.h"

class CaptureDisplay : public platform::Display {
public:
    // partName names the effect on screen; songSeconds is the length of the song (0 while it is
    // not known yet), for the progress bar; stop turns true when the capture must end early.
    CaptureDisplay(const CaptureOptions& options, platform::VirtualClock& clock,
                   std::function<const char*()> partName, std::function<double()> songSeconds,
                   std::function<bool()> stop);
    ~CaptureDisplay() override;

    // The pictures written also go to feed (set before Start).
    void FeedTo(FrameFeed* feed) { pictures_.FeedTo(feed); }
    // Starts the picture workers; false with the reason.
    bool Start(std::string& error) { return pictures_.Start(error); }
    // Begins timeline.csv; false with the reason.
    bool Open(std::string& error);
    void SetMode(platform::VideoMode) override {}
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override;

    // The frames of the capture: those up to --to (the show's remaining frames after it are not).
    long Frames() const { return frames_; }
    // The numbers of the frames written as pictures, in order; complete after Finish.
    const std::vector<long>& Written() const { return pictures_.Written(); }
    // The file a frame is written to.
    std::string FramePath(long frame) const;
    // The first picture that could not be written.
    std::optional<FrameFailure> Failure() const { return pictures_.Failure(); }
    // True once the frames after --to are reached, a picture or a line of the timeline could not be
    // written or the capture was told to stop: the show may stop, and the clock stands still from
    // here on.
    bool PastEnd() const { return pastEnd_; }
    // Waits for the pictures, ends the progress line and closes the timeline. After a failure the
    // timeline keeps the whole lines of the frames before the first picture that failed, so that it
    // lists the frames of the pictures kept and no other. False if the timeline could not be
    // written; TimelineError says why.
    bool Finish();
    std::string TimelineError() const;
    // The frames timeline.csv lists, from 0.
    long TimelineFrames() const { return static_cast<long>(rowEnds_.size()); }

private:
    bool WantPicture(long frame, double seconds);
    // The bar at this much show time done; the last one is drawn however soon it follows.
    void Progress(double seconds, bool last);

    const CaptureOptions& options_;
    platform::VirtualClock& clock_;
    std::function<const char*()> partName_;
    std::function<double()> songSeconds_;
    std::function<bool()> stop_;
    FramePipeline pictures_;
    std::string timelinePath_;
    int timeline_ = -1;
    int timelineErr_ = 0;
    std::int64_t headerEnd_ = 0;
    std::vector<std::int64_t> rowEnds_;  // where the line of each frame ends in the file
    long frames_ = 0;
    long firstInWindow_ = -1;
    bool pastEnd_ = false;
    bool progress_ = false;
    std::int64_t startedNs_ = 0;
    std::int64_t lastProgressNs_ = 0;
    double song_ = 0;
};
