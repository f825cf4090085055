// The real kit on the SDL2 sound device, run on SDL's own "dummy" driver, which takes the buffers
// and plays them nowhere at the pace of a real device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "backend/module_mixer.h"
#include "backend/sdl_audio_output.h"
#include "kit_fixture.h"
#include "platform/embedded_files.h"
#include "sound/real_music_kit.h"

using kit_fixture::AudioDriverChoice;
using kit_fixture::ScratchDir;

namespace {
int LoadDriver(RealMusicKit& kit, const ScratchDir& dir) {
    std::uint16_t port = 0xFFFF;
    std::uint8_t irq = 0xFF, dma = 0xFF;
    return kit.LoadSoundDriver(dir.Path("GUS.MSE"), 0, 45, 4096, port, irq, dma);
}
}  // namespace

TEST(KitDevice, PlaysTheModuleThroughTheDeviceAndAnswersForTheHeardFrame) {
    AudioDriverChoice dummy("dummy");
    ScratchDir dir;
    dir.Write("gus.mse", platform::EmbeddedData("gus.mse"));
    backend::ModuleMixer mixer;
    backend::SdlAudioOutput sound;
    RealMusicKit kit(mixer, sound);
    ASSERT_EQ(LoadDriver(kit, dir), 0);
    auto* device = dynamic_cast<backend::SdlAudioOutput*>(kit.Output());
    ASSERT_EQ(device, &sound) << "the kit opens the output it was given";
    EXPECT_GT(device->Rate(), 0);
    EXPECT_EQ(device->BufferFrames(), 1024) << "4096 bytes of 16-bit stereo";

    const int fd = ::open(dir.Write("module.tmp", kit_fixture::BuildGdm({})).c_str(), O_RDONLY);
    std::uint16_t ems = 0;
    platform::ModuleHeaderBytes header{};
    ASSERT_EQ(kit.LoadModule(fd, 0, ems, header), 0);
    EXPECT_EQ(kit.StartOutput(4, 0), device->Rate());
    kit.StartMusic();

    // Wait (without a time limit that a slow machine could miss) until the music has moved on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kit.MusicRowQuery() < 8 && kit.MusicOrderQuery(255) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(kit.MusicRowQuery() >= 8 || kit.MusicOrderQuery(255) > 0);

    kit.StopMusic();
    kit.StopOutput();
    kit.FreeModule();
    kit.FreeSoundDriver();
    EXPECT_EQ(kit.Output(), nullptr);
    kit.FreeSoundDriver();
    ::close(fd);
}

// Right after a callback the heard frame is two buffers behind the mixed ones, one just before the
// next; three while a callback is mixing and has not yet said so.
TEST(KitDevice, HeardFrameTrailsTheMixedFramesByAtMostThreeBuffers) {
    AudioDriverChoice dummy("dummy");
    backend::ModuleMixer mixer;
    backend::SdlAudioOutput device;
    ASSERT_TRUE(device.Open(44100, 512, mixer));
    mixer.BeginStream(device.Rate());
    EXPECT_EQ(device.HeardFrame(), 0u) << "nothing heard before the first buffer";
    device.Start();
    const std::uint64_t buffer = static_cast<std::uint64_t>(device.BufferFrames());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (mixer.FramesRendered() < 8 * buffer && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(mixer.FramesRendered(), 8 * buffer);
    for (int i = 0; i < 50; ++i) {
        const std::uint64_t mixedBefore = mixer.FramesRendered();
        const std::uint64_t heard = device.HeardFrame();
        const std::uint64_t mixedAfter = mixer.FramesRendered();
        EXPECT_LT(heard, mixedAfter) << "never a frame not yet mixed";
        EXPECT_GE(heard + 3 * buffer, mixedBefore);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device.Close();
}

TEST(KitDevice, NoAudioDeviceIsCode6) {
    AudioDriverChoice none("nonexistent");
    ScratchDir dir;
    dir.Write("gus.mse", platform::EmbeddedData("gus.mse"));
    backend::ModuleMixer mixer;
    backend::SdlAudioOutput sound;
    RealMusicKit kit(mixer, sound);
    EXPECT_EQ(LoadDriver(kit, dir), 6);
    EXPECT_EQ(kit.Output(), nullptr);
    EXPECT_EQ(kit.MusicOrderQuery(255), 0);
    kit.FreeSoundDriver();
}
