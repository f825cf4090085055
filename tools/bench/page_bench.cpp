// The whole-frame primitives and a full palette rewrite. CopyPage is the yardstick the other
// per-frame routines are measured beside.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "gfx/palette.h"
#include "gfx/vga.h"

namespace {

// The page is filled from a fixed seed, and the sequence of std::mt19937 is set by the standard,
// so every run works on the same bytes; the cast keeps the low eight bits of each draw.
std::unique_ptr<Page> RandomPage(unsigned seed) {
    auto page = std::make_unique<Page>();
    std::mt19937 gen(seed);
    for (auto& b : page->bytes) b = static_cast<std::uint8_t>(gen());
    return page;
}

void BM_ClearPage(benchmark::State& state) {
    auto page = RandomPage(1);
    std::uint8_t colour = 0;
    for (auto _ : state) {
        // The colour steps by one each pass and wraps from 255 to 0, being unsigned.
        ClearPage(*page, colour++);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}
BENCHMARK(BM_ClearPage);

void BM_CopyPage(benchmark::State& state) {
    auto source = RandomPage(1);
    auto dest = RandomPage(2);
    for (auto _ : state) {
        CopyPage(*source, *dest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}
BENCHMARK(BM_CopyPage);

void BM_BlurInPlace(benchmark::State& state) {
    auto page = RandomPage(3);
    for (auto _ : state) {
        // Nothing refills the page between passes, so what one pass leaves is the input of the
        // next.
        BlurInPlace(*page);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}
BENCHMARK(BM_BlurInPlace);

void BM_BlurInto(benchmark::State& state) {
    auto source = RandomPage(4);
    auto dest = RandomPage(5);
    for (auto _ : state) {
        BlurInto(*source, *dest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}
BENCHMARK(BM_BlurInto);

// What a pulsing part writes every frame: all 256 entries at a new level.
void BM_SetPaletteScaled(benchmark::State& state) {
    Palette palette;
    // The remainder keeps the components within the six bits of a VGA colour: bytes 63, 64 and 65,
    // the three of entry 21, become 63, 0 and 1.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
    std::uint16_t level = 44;
    for (auto _ : state) {
        SetPaletteScaled(palette, level, 0, 255);
        // Runs through the 25 levels 44 to 68, then starts over.
        level = level == 68 ? 44 : level + 1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetPaletteScaled);

}  // namespace
