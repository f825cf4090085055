#include "startup/live_display.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <utility>

#include "gfx/partclock.h"
#include "startup/sequence.h"

namespace {
// No frame takes longer than this to reach the screen; a longer gap is a pause, not a frame.
constexpr double MaxLeadNs = 50e6;
}  // namespace

LiveDisplay::~LiveDisplay() { CloseTimeline(); }

void LiveDisplay::WriteTimelineTo(std::FILE* file) {
    CloseTimeline();
    timeline_ = file;
    // A line at a time, so that whoever follows the file sees each frame as it reaches the screen.
    std::setvbuf(timeline_, nullptr, _IOLBF, 0);
    if (std::fputs("frame,presented_ns,part,order,row,ticks,answered_ns\n", timeline_) < 0) timelineErr_ = errno;
}

bool LiveDisplay::CloseTimeline() {
    if (!timeline_) return true;
    const bool ok = std::ferror(timeline_) == 0;
    if (std::fclose(std::exchange(timeline_, nullptr)) != 0 && timelineErr_ == 0) timelineErr_ = errno;
    return ok && timelineErr_ == 0;
}

void LiveDisplay::ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) {
    const std::int64_t asked = kit_.FirstAnsweredNs();
    window_.ShowFrame(screen, dac);
    const std::int64_t presented = presentedNs_();
    if (presented == lastNs_) return;  // nothing reached the screen
    lastNs_ = presented;
    if (asked > 0 && presented - asked < MaxLeadNs) {
        leadNs_ += (static_cast<double>(presented - asked) - leadNs_) / 16;
        kit_.SetLookAheadNs(static_cast<std::int64_t>(std::clamp(leadNs_, 0.0, MaxLeadNs)));
    }
    kit_.StartAnswering();
    if (!timeline_) return;
    const platform::MusicPosition answered = kit_.LastAnswered();
    if (std::fprintf(timeline_, "%ld,%" PRId64 ",%s,%u,%u,%u,%" PRId64 "\n", frames_++, presented, CurrentPartName(),
                     answered.order, answered.row, PartTicks(), kit_.LastAnsweredNs()) < 0 &&
        timelineErr_ == 0)
        timelineErr_ = errno;
}
