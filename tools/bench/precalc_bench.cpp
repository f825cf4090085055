// The precalculation: every generator on its own, Blur256, and the twelve steps together (the
// progress bar included) as the program runs them at start.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine3d/engine.h"
#include "gfx/vga.h"
#include "show_stage.h"
#include "showdata/tables.h"
#include "startup/maps.h"
#include "startup/precalc.h"

namespace {
void BM_Precalculate(benchmark::State& state) {
    // Called ahead of the loop, so the one-time start-up is not timed.
    PreparedShow();
    for (auto _ : state) {
        // PreparedShow leaves graphics mode on, so text mode is set before each round; the switch
        // lies inside the loop and counts in the time.
        SetTextMode();
        Precalculate();
    }
}
BENCHMARK(BM_Precalculate)->Unit(benchmark::kMillisecond);

void BM_Blur256(benchmark::State& state) {
    auto map = std::make_unique<Page>();
    // As 37 is odd, 256 bytes in a row hold each value once: offset 7 gives 259, stored as 3.
    // Later passes blur the result of the one before.
    for (int o = 0; o < 65536; ++o) map->bytes[o] = static_cast<std::uint8_t>(o * 37);
    for (auto _ : state) {
        Blur256(*map);
        benchmark::DoNotOptimize(map->bytes.data());
    }
}
BENCHMARK(BM_Blur256)->Unit(benchmark::kMicrosecond);

// The generator and its last argument are template parameters, so one body times any function of
// this signature; Name() then sets the name reported in place of the template's.
template <void (*Make)(std::int16_t, std::int16_t, Page&, std::uint16_t), std::uint16_t Parameter>
void BM_CentredMap(benchmark::State& state) {
    auto page = std::make_unique<Page>();
    for (auto _ : state) {
        // The middle of the 320x200 frame.
        Make(160, 100, *page, Parameter);
        benchmark::DoNotOptimize(page->bytes.data());
    }
}
BENCHMARK(BM_CentredMap<MakeAngleMap, 3>)->Name("BM_MakeAngleMap")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CentredMap<MakeMirroredAngleMap, 2>)->Name("BM_MakeMirroredAngleMap")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CentredMap<MakeDepthMap, 2700>)->Name("BM_MakeDepthMap")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CentredMap<MakeWavyDistanceMap, 3000>)->Name("BM_MakeWavyDistanceMap")->Unit(benchmark::kMicrosecond);

// For the generators that take nothing but the page to fill; the page is allocated once, outside
// the timing.
template <void (*Make)(Page&)>
void BM_Map(benchmark::State& state) {
    PreparedShow();  // RowOffset and SinTable
    auto page = std::make_unique<Page>();
    for (auto _ : state) {
        Make(*page);
        benchmark::DoNotOptimize(page->bytes.data());
    }
}
BENCHMARK(BM_Map<MakeDistanceMap>)->Name("BM_MakeDistanceMap")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Map<FillNoiseTexture>)->Name("BM_FillNoiseTexture")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Map<FillPatternTexture>)->Name("BM_FillPatternTexture")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Map<MakeRadialRamp>)->Name("BM_MakeRadialRamp")->Unit(benchmark::kMicrosecond);

void BM_MakeLandscape(benchmark::State& state) {
    auto height = std::make_unique<Page>();
    auto shade = std::make_unique<Page>();
    for (auto _ : state) {
        // Both pages are passed in again each time without being cleared.
        MakeLandscape(*height, *shade);
        benchmark::DoNotOptimize(shade->bytes.data());
    }
}
BENCHMARK(BM_MakeLandscape)->Unit(benchmark::kMicrosecond);
}  // namespace
