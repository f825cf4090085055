#pragma once
// The real kit on a virtual sink and a virtual clock, installed as the machine's, with the embedded
// driver file: the module targets drive it as the program does.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "backend/module_mixer.h"
#include "fuzz_input.h"
#include "platform/clock.h"
#include "platform/embedded_files.h"
#include "platform/machine.h"
#include "platform/virtual_audio_sink.h"
#include "sound/real_music_kit.h"

struct KitStage {
    static constexpr std::int64_t StepNs = 40000000;  // 40 ms, a few frames of the show
    static constexpr int Steps = 5;

    MemoryFile driver{"driver"};
    platform::VirtualClock clock;
    backend::ModuleMixer mixer;
    platform::VirtualAudioSink sink;
    RealMusicKit kit{mixer, sink};
    std::unique_ptr<platform::Machine> machine;

    KitStage() {
        const auto image = platform::EmbeddedData("gus.mse");
        driver.Fill(image.data(), image.size());
        platform::MachineParts parts;
        parts.clock = &clock;
        parts.kit = &kit;
        machine = std::make_unique<platform::Machine>(parts);
    }

    void LoadDriver() {
        std::uint16_t port = platform::DetectPort;
        std::uint8_t irq = platform::DetectIrqDma, dma = platform::DetectIrqDma;
        if (kit.LoadSoundDriver(driver.Path(), 0, 44, 4096, port, irq, dma) != 0) std::abort();
    }

    // A short mix of the started music at rate Hz with the order, row and loop asked after every
    // step: the sink must have mixed exactly up to the clock.
    void Play(std::uint16_t rate) {
        const std::int64_t start = clock.Nanoseconds();
        for (int step = 1; step <= Steps; ++step) {
            clock.Advance(StepNs);
            kit.MusicOrderQuery(255);
            kit.MusicRowQuery();
            kit.MusicLoopQuery(255);
        }
        const auto expected = static_cast<std::uint64_t>((clock.Nanoseconds() - start) * rate / 1000000000);
        if (sink.RenderUntilClock() != expected) std::abort();
    }
};
