// The window's share of a frame when no graphics card scales it: one 320x200 screen through its
// colours, scaled sharp-bilinear into a window-sized surface. 960x720, 1280x960 and 1920x1440 (full
// screen on a 1920x1440 desktop) are whole multiples across, 1440x1080 (full screen on a 1080p
// desktop) is not.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "backend/sharp_bilinear.h"
#include "platform/display.h"

namespace {

void BM_WindowScale(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> screen(FrameBytes);
    std::vector<std::uint32_t> colours(256);
    std::mt19937 gen(1);
    for (auto& pixel : screen) pixel = static_cast<std::uint8_t>(gen());
    for (auto& colour : colours) colour = 0xFF000000u | (gen() & 0xFFFFFFu);
    const backend::IndexedPicture picture{screen.data(), colours.data(), ScreenWidth, ScreenHeight};
    std::vector<std::uint8_t> surface(static_cast<std::size_t>(width) * height * 4);
    backend::SharpBilinearScaler scaler;
    for (auto _ : state) {
        scaler.Scale(picture, width, height, 0, height, surface.data(), width * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(surface.size()));
}
BENCHMARK(BM_WindowScale)->Args({960, 720})->Args({1280, 960})->Args({1440, 1080})->Args({1920, 1440});

}  // namespace
