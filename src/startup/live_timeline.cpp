#include "startup/live_timeline.h"

#include <cinttypes>
#include <utility>

#include "gfx/partclock.h"
#include "sound/music.h"
#include "startup/sequence.h"

TimelineDisplay::~TimelineDisplay() { Close(); }

bool TimelineDisplay::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write the timeline " + path;
        return false;
    }
    std::fputs("frame,presented_ns,part,order,row,ticks\n", file_);
    return true;
}

bool TimelineDisplay::Close() {
    if (!file_) return true;
    const bool ok = std::ferror(file_) == 0;
    return std::fclose(std::exchange(file_, nullptr)) == 0 && ok;
}

void TimelineDisplay::ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) {
    inner_.ShowFrame(screen, dac);
    const std::int64_t presented = presentedNs_();
    if (!file_ || presented == lastNs_) return;  // nothing reached the screen
    lastNs_ = presented;
    std::fprintf(file_, "%ld,%" PRId64 ",%s,%u,%u,%u\n", frames_++, presented, CurrentPartName(),
                 LastAnsweredOrder(), LastAnsweredRow(), PartTicks());
}
