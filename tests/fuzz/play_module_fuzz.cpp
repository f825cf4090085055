// libFuzzer target: any byte string as the module, through the kit as the program drives it: the
// driver loaded, the module loaded, output and music started, a short mix on the virtual sink with
// the order, row and loop asked after every step, then everything stopped and freed again. Nothing
// may read or write out of bounds, and the sink must have mixed exactly up to the clock.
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

namespace {
constexpr std::int64_t kStepNs = 40000000;  // 40 ms, a few frames of the show
constexpr int kSteps = 5;

struct Stage {
    MemoryFile driver{"driver"};
    MemoryFile module{"module"};
    platform::VirtualClock clock;
    ModuleMixer mixer;
    VirtualAudioSink sink;
    RealMusicKit kit{mixer, sink};
    std::unique_ptr<platform::Machine> machine;
};
std::unique_ptr<Stage> gStage;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gStage = std::make_unique<Stage>();
    const auto driver = EmbeddedData("gus.mse");
    gStage->driver.Fill(driver.data(), driver.size());
    platform::MachineParts parts;
    parts.clock = &gStage->clock;
    parts.kit = &gStage->kit;
    gStage->machine = std::make_unique<platform::Machine>(parts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Stage& s = *gStage;
    s.module.Fill(data, size);
    std::uint16_t port = DetectPort;
    std::uint8_t irq = DetectIrqDma, dma = DetectIrqDma;
    if (s.kit.LoadSoundDriver(s.driver.Path(), 0, 44, 4096, port, irq, dma) != 0) std::abort();
    std::uint16_t ems = 0;
    ModuleHeaderBytes header{};
    const int code = s.kit.LoadModule(s.module.Fd(), 0, ems, header);
    if (code == 0) {
        const std::uint16_t rate = s.kit.StartOutput(32, 0);
        s.kit.StartMusic();
        const std::int64_t start = s.clock.Nanoseconds();
        for (int step = 1; step <= kSteps; ++step) {
            s.clock.Advance(kStepNs);
            s.kit.MusicOrderQuery(255);
            s.kit.MusicRowQuery();
            s.kit.MusicLoopQuery(255);
        }
        const auto expected = static_cast<std::uint64_t>((s.clock.Nanoseconds() - start) * rate / 1000000000);
        if (s.sink.RenderUntilClock() != expected) std::abort();
        s.kit.StopMusic();
        s.kit.StopOutput();
        s.kit.FreeModule();
    } else if (code != 1 && code != 3 && code != 4) {
        std::abort();
    }
    s.kit.FreeSoundDriver();
    return 0;
}
