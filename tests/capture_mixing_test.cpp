// The capture's mixing thread against one player doing everything on one thread: the same calls
// give the same samples and, from the muted player that answers them, the same positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "backend/module_mixer.h"
#include "mixing_thread.h"
#include "platform/embedded_files.h"

namespace {

class Collect : public platform::SampleStream {
public:
    void Write(std::span<const std::int16_t> interleaved) override {
        samples.insert(samples.end(), interleaved.begin(), interleaved.end());
    }
    std::vector<std::int16_t> samples;
};

struct Played {
    std::vector<std::int16_t> samples;
    std::vector<platform::MusicPosition> positions;  // at the first frame of every block
};

// What a show does to its player: settings, a stream, the song, renders of uneven lengths, a stop
// and a start again, and past the song's end (80 s of a shortened run); the positions asked after
// each render.
Played Play(platform::ModulePlayer& player,
            const std::function<std::vector<std::int16_t>(std::span<const std::int16_t>)>& sound) {
    const auto song = platform::EmbeddedData("module.tmp");
    player.Configure({4, 70, 500, -300});
    player.BeginStream(44100);
    EXPECT_EQ(player.Load(song), platform::ModuleLoaded);
    player.StartMusic();
    Played played;
    std::vector<std::int16_t> block;
    std::uint64_t frames = 0;
    for (int step = 0; frames < 60ull * 44100; ++step) {
        const std::size_t n = 600 + (step * 37) % 700;
        block.assign(2 * n, 1);
        player.Render(block.data(), n);
        const std::vector<std::int16_t> heard = sound(block);
        played.samples.insert(played.samples.end(), heard.begin(), heard.end());
        frames += n;
        if (step == 700) player.StopMusic();
        if (step == 900) player.StartMusic();
        EXPECT_EQ(player.FramesRendered(), frames);
        for (std::uint64_t f = played.positions.size() * backend::ModuleMixer::BlockFrames; f < frames;
             f += backend::ModuleMixer::BlockFrames)
            played.positions.push_back(player.PositionAt(f));
    }
    player.Free();
    return played;
}

bool operator==(const platform::MusicPosition& a, const platform::MusicPosition& b) {
    return a.order == b.order && a.row == b.row && a.loop == b.loop;
}

TEST(CaptureMixing, TheThreadMixesWhatOnePlayerMixes) {
    backend::ModuleMixer alone;
    const Played expected =
        Play(alone, [](std::span<const std::int16_t> b) { return std::vector(b.begin(), b.end()); });

    Collect sound;
    Played threaded;
    {
        MixingThread mixer(sound);
        std::string error;
        ASSERT_TRUE(mixer.Start(error)) << error;
        threaded = Play(mixer, [](std::span<const std::int16_t>) { return std::vector<std::int16_t>(); });
        mixer.Finish();
    }
    ASSERT_EQ(sound.samples.size(), expected.samples.size());
    EXPECT_TRUE(sound.samples == expected.samples);
    ASSERT_EQ(threaded.positions.size(), expected.positions.size());
    for (std::size_t i = 0; i < expected.positions.size(); ++i)
        ASSERT_TRUE(threaded.positions[i] == expected.positions[i]) << "block " << i;
    // The song had moved on before it stopped: the positions are not all the first one.
    EXPECT_GT(expected.positions[10 * 44100 / backend::ModuleMixer::BlockFrames].order, 0);
}

}  // namespace
