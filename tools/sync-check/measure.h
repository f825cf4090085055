#pragma once
// Lines the recording of what the server played up with the module as rendered here, finds the
// heard time of each accented row, and compares it with the first presented frame that answered
// that row.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame_clock.h"

struct Accent {
    int order = 0;
    int row = 0;
};

// The accented rows of the show: the drum hits on rows 4, 17, 40 and 53 under the parts that flash
// on them, and the kicks on every fourth row under the zooming logo.
std::vector<Accent> ShowAccents();

struct TimelineFrame {
    std::int64_t presentedNs = 0;
    int order = 0;
    int row = 0;
    std::int64_t answeredNs = 0;  // when the kit gave that answer
};

// The live program's timeline: frame,presented_ns,part,order,row,ticks,answered_ns.
bool ReadTimeline(const std::string& path, std::vector<TimelineFrame>& frames, std::string& error);

struct AccentResult {
    Accent accent;
    std::int64_t heardNs = 0;
    std::int64_t presentedNs = 0;
    double errorMs = 0;  // presented minus heard: positive when the picture comes after the sound
    double answerErrorMs = 0;  // the same for the time the kit first gave the row
    double match = 0;    // how well the recording matched the render there, 0..1
};

struct SyncReport {
    double songStartNs = 0;  // where order 0 row 0 lies in the recording, on the monotonic clock
    std::vector<AccentResult> accents;
    int notHeard = 0;      // accents outside the recording or without a clear match there
    int notAnswered = 0;   // accents no presented frame answered
};

// recording: interleaved stereo at rate, its frames captured as clock says; module: the song file.
bool MeasureSync(std::span<const std::int16_t> recording, int rate, const FrameClock& clock,
                 std::span<const std::uint8_t> module, const std::vector<TimelineFrame>& timeline,
                 const std::vector<Accent>& accents, SyncReport& report, std::string& error);

struct Distribution {
    double median = 0, p95 = 0, max = 0, min = 0;
    double absP95 = 0;  // 95th percentile of the size of the error, early or late
};
// Of the errors of the picture, or (answers) of the kit's answers.
Distribution Summarise(const std::vector<AccentResult>& results, bool answers = false);
