/*
 * Passes each frame to the inner display, then writes a row if the presented time has changed
 * since the last one. Rows need a successful Open first; without it frames still pass through.
 */
#include "startup/live_timeline.h"

#include <cinttypes>
#include <utility>

#include "gfx/partclock.h"
#include "startup/sequence.h"

TimelineDisplay::~TimelineDisplay() { Close(); }

bool TimelineDisplay::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write the timeline " + path;
        return false;
    }
    std::fputs("frame,presented_ns,part,order,row,ticks,answered_ns\n", file_);
    return true;
}

bool TimelineDisplay::Close() {
    if (!file_) return true;
    // The error flag is read first because fclose ends the stream. Closing can still fail while
    // flushing buffered rows, so both results count.
    const bool ok = std::ferror(file_) == 0;
    return std::fclose(std::exchange(file_, nullptr)) == 0 && ok;
}

void TimelineDisplay::ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) {
    inner_.ShowFrame(screen, dac);
    const std::int64_t presented = sources_.presentedNs();
    if (!file_ || presented == lastNs_) return;  // nothing reached the screen
    lastNs_ = presented;
    const MusicPosition answered = sources_.answered();
    std::fprintf(file_, "%ld,%" PRId64 ",%s,%u,%u,%u,%" PRId64 "\n", frames_++, presented, CurrentPartName(),
                 answered.order, answered.row, PartTicks(), sources_.answeredNs());
}
