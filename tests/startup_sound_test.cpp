// The whole program with sound device 1: the real kit mixing into a virtual sink on the virtual
// clock, which moves on a fixed step with every frame shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "backend/module_mixer.h"
#include "kit_fixture.h"
#include "machine_fixture.h"
#include "platform/audio_output.h"
#include "platform/embedded_files.h"
#include "platform/virtual_audio_sink.h"
#include "sound/real_music_kit.h"
#include "startup/program.h"
#include "startup_support.h"

namespace fs = std::filesystem;

namespace {
// Moves the clock with every frame; can swap the module file when graphics come up, which is after
// the temporary files are written and before the module is loaded.
class SteppingDisplay : public platform::Display {
public:
    SteppingDisplay(platform::VirtualClock& clock, std::int64_t stepNs) : clock_(clock), stepNs_(stepNs) {}
    void SetMode(platform::VideoMode mode) override {
        if (mode == platform::VideoMode::Graphics && !moduleFile.empty()) {
            std::ofstream out(moduleFile, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
        }
    }
    void ShowFrame(const std::uint8_t*, const platform::Dac&) override {
        ++frames;
        clock_.Advance(stepNs_);
    }
    std::string moduleFile;
    std::vector<std::uint8_t> module;
    long frames = 0;

private:
    platform::VirtualClock& clock_;
    std::int64_t stepNs_;
};

class SoundRunTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        parts.kit = &realKit;
        parts.display = &stepping;
        Reinstall();
        dir = startup_support::FreshTestDir("sound_run");
    }
    void TearDown() override {
        fs::remove_all(dir);
        MachineTest::TearDown();
    }
    void ExpectPlayedThrough(double songSeconds) {
        keyboard.Type("1");
        EXPECT_EQ(RunProgram({"-d", dir.string()}, {.seed = 9}), 0);
        EXPECT_FALSE(NoSound);
        EXPECT_EQ(platform::TheConsole().Row(13), startup_support::ExitScreen.back());
        EXPECT_TRUE(fs::is_empty(dir)) << "the module went after loading, the other three at the end";
        const double heard = static_cast<double>(sink.Frames()) / sink.Rate();
        EXPECT_GE(heard, songSeconds) << "the show lasted until the song had played through";
        EXPECT_LT(heard, songSeconds + 10);
        const auto& s = sink.Samples();
        EXPECT_TRUE(std::any_of(s.begin(), s.end(), [](std::int16_t v) { return v != 0; })) << "music was mixed";
        EXPECT_GE(stepping.frames, 11);
    }

    backend::ModuleMixer mixer;
    platform::VirtualAudioSink sink;
    RealMusicKit realKit{mixer, sink};
    SteppingDisplay stepping{clock, 250'000'000};
    fs::path dir;
};

// A short song of 31 orders, so that every part's end order goes by.
TEST_F(SoundRunTest, DeviceOneOnTheVirtualSink) {
    kit_fixture::GdmSong song;
    song.orders.resize(31);
    for (std::size_t i = 0; i < song.orders.size(); ++i) song.orders[i] = static_cast<std::uint8_t>(i % 2);
    stepping.moduleFile = dir.string() + "/module.tmp";
    stepping.module = kit_fixture::BuildGdm(song);
    ExpectPlayedThrough(31 * 64 * kit_fixture::RowSeconds(song));
}

// The song's length as libopenmpt reckons it.
TEST_F(SoundRunTest, EmbeddedModulePlaysThrough) {
    const auto module = platform::EmbeddedData("module.tmp");
    const openmpt::module song(module.data(), module.size());
    ExpectPlayedThrough(song.get_duration_seconds());
}

}  // namespace
