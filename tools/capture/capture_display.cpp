#include "capture_display.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "gfx/partclock.h"
#include "platform/png.h"
#include "sound/music.h"

namespace {
std::int64_t WallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Clock(double seconds) {
    const int s = static_cast<int>(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}
}  // namespace

CaptureDisplay::CaptureDisplay(const CaptureOptions& options, platform::VirtualClock& clock,
                               std::function<const char*()> partName, double expectedSeconds)
    : options_(options), clock_(clock), partName_(std::move(partName)), expectedSeconds_(expectedSeconds) {}

CaptureDisplay::~CaptureDisplay() {
    if (timeline_) std::fclose(timeline_);
}

bool CaptureDisplay::Open(std::string& error) {
    const std::string path = options_.outDir + "/timeline.csv";
    timeline_ = std::fopen(path.c_str(), "w");
    if (!timeline_) {
        error = "cannot write " + path;
        return false;
    }
    std::fputs("frame,seconds,part,order,row,ticks\n", timeline_);
    progress_ = isatty(STDERR_FILENO);
    startedNs_ = WallNs();
    return true;
}

void CaptureDisplay::ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) {
    const long n = frames_++;
    const double seconds = static_cast<double>(n) / options_.fps;
    std::fprintf(timeline_, "%ld,%.6f,%s,%u,%u,%u\n", n, seconds, partName_(), GetMusicOrder(), GetMusicRow(),
                 PartTicks());
    const bool inWindow = seconds + 1e-9 >= options_.from && (!options_.to || seconds < *options_.to);
    if (inWindow && n % options_.every == 0) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06ld.png", n);
        if (!platform::WriteFramePng(options_.outDir + name, screen, dac, options_.scale)) failed_ = true;
        ++written_;
    }
    // Frame n+1 is at exactly (n+1)/fps: no drift from summing rounded steps.
    const auto next = static_cast<std::int64_t>(std::llround(static_cast<double>(n + 1) * 1e9 / options_.fps));
    clock_.Advance(next - clock_.Nanoseconds());
    if (options_.to && static_cast<double>(n + 1) / options_.fps >= *options_.to) pastEnd_ = true;
    Progress(seconds);
}

void CaptureDisplay::Progress(double seconds) {
    if (!progress_) return;
    const std::int64_t now = WallNs();
    if (now - lastProgressNs_ < 100000000) return;  // ten updates a second are plenty
    lastProgressNs_ = now;
    const double end = options_.to ? std::min(*options_.to, expectedSeconds_) : expectedSeconds_;
    const double done = end > 0 ? std::min(1.0, seconds / end) : 0;
    const double elapsed = static_cast<double>(now - startedNs_) / 1e9;
    const double left = done > 0.001 ? elapsed * (1 - done) / done : 0;
    const int width = 30;
    const int filled = static_cast<int>(done * width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %s of %s show time, %s left ", bar.c_str(), static_cast<int>(done * 100),
                 Clock(seconds).c_str(), Clock(end).c_str(), Clock(left).c_str());
    std::fflush(stderr);
}

void CaptureDisplay::FinishProgress() {
    if (progress_) std::fputs("\n", stderr);
}
