// The kit's answers against another player: libxmp plays the same module, and the order and row
// the kit answers on the virtual sink must change when libxmp's do, through to the song's end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xmp.h>

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "backend/module_mixer.h"
#include "kit_fixture.h"
#include "machine_fixture.h"
#include "platform/clock.h"
#include "platform/embedded_files.h"
#include "platform/virtual_audio_sink.h"
#include "sound/real_music_kit.h"

namespace {
struct RowStart {
    double seconds;
    int order;
    int row;
};

struct Timeline {
    std::vector<RowStart> rows;
    double end = 0;  // when the song has played through
};

Timeline LibxmpTimeline(const std::vector<std::uint8_t>& module) {
    Timeline t;
    xmp_context ctx = xmp_create_context();
    EXPECT_EQ(xmp_load_module_from_memory(ctx, module.data(), static_cast<long>(module.size())), 0);
    xmp_start_player(ctx, 44100, 0);
    double now = 0;
    xmp_frame_info fi;
    while (xmp_play_frame(ctx) == 0) {
        xmp_get_frame_info(ctx, &fi);
        if (fi.loop_count > 0) break;
        if (t.rows.empty() || t.rows.back().order != fi.pos || t.rows.back().row != fi.row)
            t.rows.push_back({now, fi.pos, fi.row});
        now += fi.frame_time / 1e6;
    }
    t.end = now;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return t;
}

// libopenmpt's own estimate of the song's length.
double OpenmptDuration(const std::vector<std::uint8_t>& module) {
    std::ostream silent(nullptr);
    return openmpt::module(module.data(), module.size(), silent).get_duration_seconds();
}

// The real kit on a virtual sink, on the virtual clock of MachineTest's machine.
class KitAgainstLibxmp : public MachineTest {
protected:
    Timeline KitTimeline(const std::vector<std::uint8_t>& module);
    std::size_t ExpectSameTimeline(const std::vector<std::uint8_t>& module);
};

// The kit's answers, asked every half millisecond of the virtual clock until the loop flag.
Timeline KitAgainstLibxmp::KitTimeline(const std::vector<std::uint8_t>& module) {
    kit_fixture::ScratchDir dir;
    backend::ModuleMixer mixer;
    platform::VirtualAudioSink sink;
    RealMusicKit realKit(mixer, sink);
    std::uint16_t port = 0xFFFF, ems = 0;
    std::uint8_t irq = 0xFF, dma = 0xFF;
    EXPECT_EQ(realKit.LoadSoundDriver(dir.Write("gus.mse", platform::EmbeddedData("gus.mse")), 0, 45, 4096, port, irq, dma), 0);
    const int fd = ::open(dir.Write("module.tmp", module).c_str(), O_RDONLY);
    platform::ModuleHeaderBytes header{};
    EXPECT_EQ(realKit.LoadModule(fd, 0, ems, header), 0);
    realKit.StartOutput(14, 0);
    realKit.StartMusic();
    Timeline t;
    constexpr std::int64_t StepNs = 500000;
    for (std::int64_t ns = 0; ns < std::int64_t{600} * 1000000000; ns += StepNs) {
        clock.Advance(ns - clock.Nanoseconds());
        if (realKit.MusicLoopQuery(255)) {
            t.end = ns / 1e9;
            break;
        }
        const int order = realKit.MusicOrderQuery(255), row = realKit.MusicRowQuery();
        if (t.rows.empty() || t.rows.back().order != order || t.rows.back().row != row)
            t.rows.push_back({ns / 1e9, order, row});
    }
    realKit.FreeSoundDriver();
    ::close(fd);
    return t;
}

// Each row change no later than one mixing block and the query step after libxmp's, and not before.
// Returns the number of rows played.
std::size_t KitAgainstLibxmp::ExpectSameTimeline(const std::vector<std::uint8_t>& module) {
    const Timeline theirs = LibxmpTimeline(module);
    const Timeline ours = KitTimeline(module);
    EXPECT_EQ(ours.rows.size(), theirs.rows.size());
    const double late = backend::ModuleMixer::BlockFrames / 44100.0 + 0.0005 + 0.001;
    double worst = 0;
    for (std::size_t i = 0; i < std::min(ours.rows.size(), theirs.rows.size()); ++i) {
        if (ours.rows[i].order != theirs.rows[i].order || ours.rows[i].row != theirs.rows[i].row) {
            ADD_FAILURE() << "row start " << i << ": kit " << ours.rows[i].order << "/" << ours.rows[i].row
                          << ", libxmp " << theirs.rows[i].order << "/" << theirs.rows[i].row;
            break;
        }
        const double lag = ours.rows[i].seconds - theirs.rows[i].seconds;
        EXPECT_GE(lag, -0.001) << i;
        EXPECT_LE(lag, late) << i;
        worst = std::max(worst, std::abs(lag));
    }
    EXPECT_NEAR(ours.end, theirs.end, late);
    EXPECT_NEAR(ours.end, OpenmptDuration(module), late);
    ::testing::Test::RecordProperty("worst_row_lag_us", static_cast<int>(worst * 1e6));
    return theirs.rows.size();
}
}  // namespace

TEST_F(KitAgainstLibxmp, FixtureSongRowForRowToItsEnd) {
    // Pattern 2 breaks after its row 37; pattern 0 plays faster from row 17.
    EXPECT_EQ(ExpectSameTimeline(kit_fixture::BuildGdm({.channels = 6, .orders = {0, 1, 2, 0, 2}, .patterns = 3,
                                                        .breakRow = 37, .fasterFromRow = 17})),
              64u + 64 + 38 + 64 + 38);
}

TEST_F(KitAgainstLibxmp, EmbeddedModuleRowForRowToItsEnd) {
    const auto data = platform::EmbeddedData("module.tmp");
    const std::vector<std::uint8_t> module(data.begin(), data.end());
    ASSERT_GE(module.size(), 157u);
    EXPECT_EQ(std::count_if(module.begin() + 81, module.begin() + 113, [](auto pan) { return pan != 0xFF; }), 14)
        << "the channels the kit is started with";
    EXPECT_GT(ExpectSameTimeline(module), 0u);
}
