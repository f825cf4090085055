/*
 * Turns each finished screen into a timeline line and, where wanted, a picture, then steps the
 * virtual clock to the next frame. Open has to succeed before the first ShowFrame, as it creates
 * the file the lines go to. pastEnd_ governs the rest: once it is set, ShowFrame returns at once
 * and neither the frame count nor the clock moves. rowEnds_ records where each line ends, and
 * Finish cuts the file by it.
 */
#include "capture_display.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

#include "gfx/partclock.h"
#include "output_file.h"
#include "platform/clock.h"
#include "sound/music.h"

namespace {
std::string Clock(double seconds) {
    // Rounds to the nearest second before splitting, so 59.6 shows as 1:00.
    const int s = static_cast<int>(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}
}  // namespace

CaptureDisplay::CaptureDisplay(const CaptureOptions& options, platform::VirtualClock& clock,
                               std::function<const char*()> partName, std::function<double()> songSeconds,
                               std::function<bool()> stop)
    : options_(options),
      clock_(clock),
      partName_(std::move(partName)),
      songSeconds_(std::move(songSeconds)),
      stop_(std::move(stop)),
      pictures_(options.threads, options.scale) {}

CaptureDisplay::~CaptureDisplay() {
    // Finish leaves -1 here, so the file is not closed twice.
    if (timeline_ >= 0) close(timeline_);
}

bool CaptureDisplay::Open(std::string& error) {
    timelinePath_ = options_.outDir + "/timeline.csv";
    timeline_ = CreateOutputFile(timelinePath_, timelineErr_);
    static const char header[] = "frame,seconds,part,order,row,ticks\n";
    if (timeline_ < 0 || !WriteAll(timeline_, header, sizeof header - 1, timelineErr_)) {
        error = TimelineError();
        return false;
    }
    // Where Finish cuts the file if no frame's line is kept.
    headerEnd_ = sizeof header - 1;
    progress_ = isatty(STDERR_FILENO);
    startedNs_ = platform::MonotonicNs();
    return true;
}

std::string CaptureDisplay::FramePath(long frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06ld.png", frame);
    return options_.outDir + name;
}

// The first frame to reach the start time becomes the anchor for counting: with every = 3 and an
// anchor of 10, frames 10, 13 and 16 are pictured. The small tolerance keeps a frame whose time
// falls a rounding error short.
bool CaptureDisplay::WantPicture(long frame, double seconds) {
    if (seconds + 1e-9 < options_.from) return false;
    if (firstInWindow_ < 0) firstInWindow_ = frame;
    return (frame - firstInWindow_) % options_.every == 0;
}

void CaptureDisplay::ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) {
    if (pastEnd_ || (pastEnd_ = stop_())) return;
    const long n = frames_++;
    const double seconds = static_cast<double>(n) / options_.fps;
    // Each line goes out at once: when the disk fills up, the timeline holds every frame up to there.
    char row[128];
    const int length = std::snprintf(row, sizeof row, "%ld,%.6f,%s,%u,%u,%u\n", n, seconds, partName_(),
                                     GetMusicOrder(), GetMusicRow(), PartTicks());
    if (!WriteAll(timeline_, row, static_cast<std::size_t>(length), timelineErr_)) {
        pastEnd_ = true;
        return;
    }
    // Added only after the whole line is written, so entry n is the end of frame n's line and a
    // partial line has no entry.
    rowEnds_.push_back((rowEnds_.empty() ? headerEnd_ : rowEnds_.back()) + length);
    if (WantPicture(n, seconds) && !pictures_.Submit(n, FramePath(n), screen, dac)) pastEnd_ = true;
    // Frame n+1 is at exactly (n+1)/fps: no drift from summing rounded steps.
    const auto next = static_cast<std::int64_t>(std::llround(static_cast<double>(n + 1) * 1e9 / options_.fps));
    // The step is the distance to an absolute time: at 70 frames a second the clock reads 14285714
    // ns, then 28571429, not twice the first.
    clock_.Advance(next - clock_.Nanoseconds());
    // Looks at the next frame's time: with an end of 2 seconds at 50 frames a second, frame 99 is
    // the last.
    if (options_.to && static_cast<double>(n + 1) / options_.fps >= *options_.to - 1e-9) pastEnd_ = true;
    Progress(static_cast<double>(n + 1) / options_.fps, false);
}

void CaptureDisplay::Progress(double seconds, bool last) {
    if (!progress_) return;
    const std::int64_t now = platform::MonotonicNs();
    if (!last && now - lastProgressNs_ < 100000000) return;  // ten updates a second are plenty
    lastProgressNs_ = now;
    // The song is known from its loading on and stays known after it is freed.
    if (const double seconds = songSeconds_(); seconds > 0) song_ = seconds;
    const double end = options_.to ? std::min(*options_.to, song_) : song_;
    // While no song length is known, end is 0 and the bar stays empty.
    const double done = end > 0 ? std::min(1.0, seconds / end) : 0;
    const double elapsed = static_cast<double>(now - startedNs_) / 1e9;
    // Assumes the pace so far holds: 20 seconds spent on a quarter of the show leaves 60. Below a
    // thousandth done, 0 is shown.
    const double left = done > 0.001 ? elapsed * (1 - done) / done : 0;
    const int width = 30;
    const int filled = static_cast<int>(done * width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %s of %s show time, %s left ", bar.c_str(), static_cast<int>(done * 100),
                 Clock(seconds).c_str(), Clock(end).c_str(), Clock(left).c_str());
    std::fflush(stderr);
}

bool CaptureDisplay::Finish() {
    // Comes first because the failure looked up below is settled only when the workers are done.
    pictures_.Finish();
    Progress(static_cast<double>(frames_) / options_.fps, true);
    if (progress_) std::fputs("\n", stderr);
    if (timeline_ < 0) return false;
    if (const auto failure = Failure()) {
        // A failure at frame 5 keeps five lines, frames 0 to 4.
        if (failure->frame < TimelineFrames()) rowEnds_.resize(static_cast<std::size_t>(failure->frame));
    }
    // A line cut short by a full disk goes too; cutting a file short needs no room.
    if (ftruncate(timeline_, rowEnds_.empty() ? headerEnd_ : rowEnds_.back()) != 0 && timelineErr_ == 0)
        timelineErr_ = errno;
    if (close(std::exchange(timeline_, -1)) != 0 && timelineErr_ == 0) timelineErr_ = errno;
    return timelineErr_ == 0;
}

std::string CaptureDisplay::TimelineError() const { return WriteError(timelinePath_, timelineErr_); }
