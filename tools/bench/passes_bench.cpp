// The per-pixel passes inside the frames, each alone on the pages its part prepares: the map
// lookups of the three tunnels, the credits' light and the ball's emboss, the landscape's column
// march, the tube compose, and the per-frame tables. Only the pass itself is timed (manual time),
// so that restoring its input between iterations does not count. BM_CopyPage is the yardstick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine3d/engine.h"
#include "gfx/vga.h"
#include "parts/bump_ball_part.h"
#include "parts/credits_part.h"
#include "parts/landscape_part.h"
#include "parts/logo_tunnel_part.h"
#include "parts/parts.h"
#include "parts/shared_tables.h"
#include "parts/stripe_tunnel_part.h"
#include "parts/tube_common.h"
#include "parts/tube_flight_part.h"
#include "parts/tunnel_common.h"
#include "parts/wave_tunnel_part.h"
#include "show_stage.h"
#include "startup/sequence.h"

namespace {
// Runs restore() untimed and pass(t) timed, t stepping through the effect's motion.
template <typename Restore, typename Pass>
void TimePass(benchmark::State& state, std::int32_t first, std::int32_t step, Restore restore, Pass pass) {
    std::int32_t t = first;
    for (auto _ : state) {
        restore();
        const auto start = std::chrono::steady_clock::now();
        pass(t);
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        t = first + (t - first + step) % (4096 * step);
    }
}

void Nothing() {}

void EnterAtOrderZero(void (*enter)()) {
    ShowStage& show = PreparedShow();
    show.kit.order = 0;
    show.kit.row = 0;
    enter();
}

void BM_DrawLogoTunnel(benchmark::State& state) {
    PreparedShow();
    PrepareLogoTunnel();
    // The logo as the frame zooms it, restored before each pass: the tunnel fills its holes.
    auto zoomed = std::make_unique<Page>();
    zoomed->bytes.fill(0);
    ZoomLogoMirrored(*PageC, *zoomed, 100);
    MakeLogoWave(3);
    TimePass(
        state, 0, 1, [&] { CopyPage(*zoomed, *PageD); },
        [](std::int32_t t) { DrawLogoTunnel(*PageA, *PageB, *TextureBuffer, *PageD, t); });
}
BENCHMARK(BM_DrawLogoTunnel)->UseManualTime();

void BM_DrawStripeTunnel(benchmark::State& state) {
    PreparedShow().kit.order = 10;  // the part's own entry and one frame
    StripeTunnelPart(9);
    MakeStripeWave(3);
    TimePass(state, 0, 1, Nothing,
             [](std::int32_t t) { DrawStripeTunnel(*PageC, *PageB, *TextureBuffer, *PageD, t); });
}
BENCHMARK(BM_DrawStripeTunnel)->UseManualTime();

void BM_DrawWaveTunnel(benchmark::State& state) {
    EnterAtOrderZero(EnterWaveTunnel);
    BuildTunnelRipple(300, TunnelSwing(300));
    TimePass(state, 300, 1, Nothing,
             [](std::int32_t t) { DrawWaveTunnel(TunnelSwing(t), static_cast<std::uint8_t>(t)); });
}
BENCHMARK(BM_DrawWaveTunnel)->UseManualTime();

void BM_DrawRippledLight(benchmark::State& state) {
    PreparedShow();
    PrepareCredits();
    MakeRippleTable(300);
    TimePass(state, 0, 1, Nothing, [](std::int32_t t) {
        DrawRippledLight(*PageD, *PageC, *TextureBuffer, *PageA, CreditsLight(static_cast<std::uint32_t>(t)));
    });
}
BENCHMARK(BM_DrawRippledLight)->UseManualTime();

void BM_EmbossLogo(benchmark::State& state) {
    EnterAtOrderZero(EnterBumpBall);
    TimePass(state, 0, 1, Nothing, [](std::int32_t t) { EmbossLogo(LightOffset(t)); });
}
BENCHMARK(BM_EmbossLogo)->UseManualTime();

// All 320 columns of one landscape frame.
void BM_LandscapeMarch(benchmark::State& state) {
    EnterAtOrderZero(EnterLandscape);
    TimePass(
        state, 0, 1, [] { ClearPage(*PageD, 0); },
        [](std::int32_t t) {
            const LandscapeCamera camera = LandscapeCameraAt(t);
            BuildColumnTilt(t);
            DrawLandscape(camera);
        });
}
BENCHMARK(BM_LandscapeMarch)->UseManualTime();

// The tube's two drawn pages into the screen, on a frame the tube flight drew.
void BM_ComposeTube(benchmark::State& state) {
    EnterAtOrderZero(EnterTubeFlight);
    TubeFlightFrame(70);
    TimePass(state, 0, 1, Nothing, [](std::int32_t) { ComposeTube(*PageD, *PageC, Screen); });
}
BENCHMARK(BM_ComposeTube)->UseManualTime();

// The tables rebuilt every frame, each with its rounding.
void BM_FrameTables(benchmark::State& state) {
    PreparedShow();
    TimePass(state, 260, 1, Nothing, [](std::int32_t t) {
        MakeLogoWave(t);
        MakeStripeWave(t);
        MakeRippleTable(static_cast<std::uint32_t>(t));
        BuildTunnelRipple(t, TunnelSwing(t));
        BuildTubeWave(t);
        benchmark::DoNotOptimize(TunnelPulseLevel(t));
    });
}
BENCHMARK(BM_FrameTables)->UseManualTime();

}  // namespace
