// demo-sync-check's measurement on a recording made here, whose timing is known: the show's song
// as the kit's mixer renders it, after a stretch of silence, on a sample clock that runs fast
// against the monotonic clock as a null sink's does, and a timeline whose answers lag or lead the
// sound by a known amount.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "backend/module_mixer.h"
#include "measure.h"
#include "platform/embedded_files.h"

namespace {
constexpr int Rate = 48000;

struct Show {
    std::vector<std::int16_t> recording;
    std::vector<platform::MusicPosition> blocks;  // the song position of each of the mixer's blocks
};

// The first seconds of the song, leadIn seconds into the recording, then trailing seconds of silence.
void Record(Show& show, double leadIn, double seconds, double trailing = 0) {
    backend::ModuleMixer mixer;
    mixer.BeginStream(Rate);
    ASSERT_EQ(mixer.Load(platform::EmbeddedData("module.tmp")), 0);
    mixer.StartMusic();
    const auto lead = static_cast<std::size_t>(leadIn * Rate);
    const auto blocks = static_cast<std::size_t>(seconds * Rate / backend::ModuleMixer::BlockFrames);
    const auto tail = static_cast<std::size_t>(trailing * Rate);
    show.recording.assign(2 * (lead + blocks * backend::ModuleMixer::BlockFrames + tail), 0);
    for (std::size_t b = 0; b < blocks; ++b) {
        mixer.Render(show.recording.data() + 2 * (lead + b * backend::ModuleMixer::BlockFrames), backend::ModuleMixer::BlockFrames);
        show.blocks.push_back(mixer.PositionAt(b * backend::ModuleMixer::BlockFrames));
    }
}

// Frames presented every periodNs; each answers the position heard lagNs before it.
std::vector<TimelineFrame> Timeline(const Show& show, const FrameClock& clock, double leadIn, double lagNs,
                                    double periodNs) {
    std::vector<TimelineFrame> frames;
    const double songStart = clock.At(leadIn * Rate);
    const double end = clock.At(static_cast<double>(show.recording.size() / 2));
    for (double t = songStart; t < end; t += periodNs) {
        const double frame = (t - lagNs - songStart) / clock.nsPerFrame;
        const auto block = static_cast<std::size_t>(std::max(0.0, frame) / backend::ModuleMixer::BlockFrames);
        const platform::MusicPosition p = show.blocks[std::min(block, show.blocks.size() - 1)];
        frames.push_back({std::llround(t), p.order, p.row, std::llround(t)});
    }
    return frames;
}
}  // namespace

TEST(SyncMeasure, FindsTheLagOfThePictureBehindTheSound) {
    const double leadIn = 0.7;
    // A recorder stopped after the show goes on for a while in silence.
    const FrameClock clock{5e11, 1e9 / Rate * (1 - 150e-6)};
    for (const auto& [lagMs, trailing] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {-25.0, 0.0}, {0.0, 1.5}, {40.0, 5.0}}) {
        SCOPED_TRACE(testing::Message() << lagMs << " ms, " << trailing << " s of silence after");
        Show show;
        Record(show, leadIn, 40, trailing);
        SyncReport report;
        std::string error;
        ASSERT_TRUE(MeasureSync(show.recording, Rate, clock, platform::EmbeddedData("module.tmp"),
                                Timeline(show, clock, leadIn, lagMs * 1e6, 1e6), ShowAccents(), report, error))
            << error;
        EXPECT_EQ(report.accents.size(), 48u) << "every fourth row of orders 2 to 4 lies in the first 40 s; not heard "
                                              << report.notHeard << ", not answered " << report.notAnswered;
        EXPECT_NEAR(report.songStartNs, clock.At(leadIn * Rate), 1e5);
        // Frames every millisecond, answers from 64-frame blocks: up to 2.3 ms after the lag.
        const Distribution d = Summarise(report.accents);
        EXPECT_GE(d.min, lagMs - 0.5);
        EXPECT_LE(d.max, lagMs + 2.8);
    }
}

TEST(SyncMeasure, ARecordingWithoutTheSongIsRefused) {
    const std::vector<std::int16_t> silence(2 * Rate * 20, 0);
    SyncReport report;
    std::string error;
    EXPECT_FALSE(MeasureSync(silence, Rate, FrameClock{0, 1e9 / Rate}, platform::EmbeddedData("module.tmp"), {}, ShowAccents(),
                             report, error));
    EXPECT_EQ(error, "the recording does not hold the song (at least 10 s of it)");
}
