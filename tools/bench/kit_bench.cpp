// The music kit's cost: one second of the embedded module, driver and mixing as the show uses them,
// rendered on the virtual sink. "per_audio_second" is the time one second of music takes to mix (1 ms
// there is a thousandth of real time).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backend/module_mixer.h"
#include "platform/clock.h"
#include "platform/embedded_files.h"
#include "platform/machine.h"
#include "platform/virtual_audio_sink.h"
#include "sound/real_music_kit.h"

namespace {
std::string WriteEmbedded(const std::string& dir, const char* name) {
    const auto data = platform::EmbeddedData(name);
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
}

void BM_KitRenderOneSecondOfTheModule(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kit-bench-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    platform::VirtualClock clock;
    platform::MachineParts parts;
    parts.clock = &clock;
    const platform::Machine machine(parts);
    backend::ModuleMixer mixer;
    platform::VirtualAudioSink sink;
    RealMusicKit kit(mixer, sink);
    std::uint16_t port = 0xFFFF, ems = 0;
    std::uint8_t irq = 0xFF, dma = 0xFF;
    const int fd = ::open(WriteEmbedded(dir, "module.tmp").c_str(), O_RDONLY);
    platform::ModuleHeaderBytes header{};
    if (kit.LoadSoundDriver(WriteEmbedded(dir, "gus.mse"), 0, 45, 4096, port, irq, dma) != 0 ||
        kit.LoadModule(fd, 0, ems, header) != 0) {
        state.SkipWithError("the embedded driver or module does not load");
    } else {
        kit.StartOutput(14, 0);
        kit.StartMusic();
        for (auto _ : state) {
            clock.AdvanceSeconds(1);
            benchmark::DoNotOptimize(sink.RenderUntilClock());
            if (kit.MusicLoopQuery(255)) {  // the song again, so every second timed is music
                state.PauseTiming();
                kit.StartMusic();
                state.ResumeTiming();
            }
        }
        state.counters["per_audio_second"] =
            benchmark::Counter(static_cast<double>(state.iterations()),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    kit.FreeSoundDriver();
    ::close(fd);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_KitRenderOneSecondOfTheModule)->Unit(benchmark::kMillisecond);
}  // namespace
