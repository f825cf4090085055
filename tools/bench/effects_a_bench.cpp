// One frame of the title, the logo tunnel, the credits and the stripe tunnel, with the music held at
// one position and the clock at one tick count, beside the page copy every frame also does.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "gfx/vga.h"
#include "parts/credits_part.h"
#include "parts/logo_tunnel_part.h"
#include "parts/stripe_tunnel_part.h"
#include "parts/title_part.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "sound/music_kit.h"
#include "startup/tables.h"

namespace {

// Pages as the sequence leaves them, near enough for timing: the font in PageD (title) and PageB
// (credits), maps of plausible ranges elsewhere, the logo's blurred text in PageC.
struct EffectsABench {
    // The bench owns the pages, and the global page pointers only borrow them. They are valid
    // while the bench lives, so each benchmark makes its own bench before it touches a page.
    std::unique_ptr<Page> a = std::make_unique<Page>(), b = std::make_unique<Page>(),
                          c = std::make_unique<Page>(), d = std::make_unique<Page>(),
                          texture = std::make_unique<Page>();
    platform::VirtualClock clock;
    ScriptedMusicKit kit;

    // The clock and the kit are installed before any frame runs and then stand still, so every
    // iteration draws the same moment.
    EffectsABench() {
        platform::SetClock(&clock);
        SetKit(&kit);
        kit.order = 1;
        kit.row = 5;
        clock.AdvanceSeconds(2.5L);
        PageA = a.get(), PageB = b.get(), PageC = c.get(), PageD = d.get();
        TextureBuffer = texture.get();
        // The offsets wrap at 65536 from row 205 on: 205 * 320 = 65600 is stored as 64.
        for (int i = 0; i < 256; ++i) RowOffset[i] = static_cast<std::uint16_t>(i * 320);
        // A fixed seed gives the same random maps in every run, which keeps timings comparable.
        platform::RandSeed(3);
    }

    // This overwrites PageB, so it has to come after Maps() wherever both are used; the other way
    // round the distances would replace the font.
    void Fonts() {
        const std::string font = std::string(DEMO_SOURCE_DIR) + "/assets/font2.pcx";
        LoadPcx(font, *PageD, false);
        LoadPcx(font, *PageB, false);
    }

    void Maps() {
        for (int o = 0; o < 65536; ++o) {
            const int x = o % 320 - 160, y = o / 320 - 100;
            a->bytes[o] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
            // The 23 keeps the divisor above zero at the centre, where the result is 2700 / 23 =
            // 117. In the corner at x = -160, y = -100 it falls to 2700 / 283 = 9.
            b->bytes[o] = static_cast<std::uint8_t>(2700 / (std::abs(x) + std::abs(y) + 23));
            texture->bytes[o] = static_cast<std::uint8_t>(Random(128));
        }
    }
};

void BM_CopyPageToScreen(benchmark::State& state) {
    EffectsABench bench;
    for (auto _ : state) {
        CopyPage(*PageD, Screen);
        // Nothing reads the screen afterwards, so the compiler has to be told that the written
        // memory counts, or it could drop the copies.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyPageToScreen);

void BM_TitleFrame(benchmark::State& state) {
    EffectsABench bench;
    bench.Fonts();
    SetBlueRamp(0);
    for (auto _ : state) TitleFrame();
}
BENCHMARK(BM_TitleFrame);

void BM_LogoTunnelFrame(benchmark::State& state) {
    EffectsABench bench;
    bench.Maps();
    bench.Fonts();
    ClearPage(*PageC, 0);
    for (int i = 0; i < 4; ++i) DrawText("VEMBRY Q7Z", 65, 90, *PageD, *PageC, 127);
    BlurInPlace(*PageC);
    // Lit bytes move to the upper half while zero stays zero, so text and background remain
    // distinct: a blurred 40 becomes 168.
    for (int o = 1; o < 61000; ++o)
        if (PageC->bytes[o]) PageC->bytes[o] = static_cast<std::uint8_t>(PageC->bytes[o] + 128);
    for (auto _ : state) LogoTunnelFrame();
}
BENCHMARK(BM_LogoTunnelFrame);

void BM_LogoTunnelFrameOnTheBeat(benchmark::State& state) {
    EffectsABench bench;
    bench.Maps();
    bench.kit.row = 4;
    // Two bytes in three are lit and the third is zero, so the frame meets both kinds throughout
    // the page.
    for (int o = 0; o < 65536; ++o) PageC->bytes[o] = static_cast<std::uint8_t>(o % 3 ? 200 : 0);
    for (auto _ : state) LogoTunnelFrame();
}
BENCHMARK(BM_LogoTunnelFrameOnTheBeat);

void BM_CreditsFrame(benchmark::State& state) {
    EffectsABench bench;
    bench.Maps();
    bench.Fonts();
    // This comes after Fonts() and replaces the font in PageD with a ramp from 0 to 159 across
    // each row; the copy in PageB stays for the credits.
    for (int o = 0; o < 65536; ++o) {
        PageC->bytes[o] = static_cast<std::uint8_t>(128 + Random(110) - 55);
        PageD->bytes[o] = static_cast<std::uint8_t>(o % 320 / 2);
    }
    MakeSpotTexture(*TextureBuffer, 0, 0);
    for (auto _ : state) CreditsFrame(1, 300);
}
BENCHMARK(BM_CreditsFrame);

void BM_StripeTunnelFrame(benchmark::State& state) {
    EffectsABench bench;
    bench.Maps();
    MakeStripeTexture(*TextureBuffer);
    // Each scheme is read back before the next one is written, because the second write replaces
    // the first. Swapping the middle two calls would put scheme B in both buffers.
    WriteSchemeA();
    ReadPalette(PaletteBuffer);
    WriteSchemeB();
    ReadPalette(PaletteBufferB);
    for (auto _ : state) StripeTunnelFrame();
}
BENCHMARK(BM_StripeTunnelFrame);

}  // namespace
