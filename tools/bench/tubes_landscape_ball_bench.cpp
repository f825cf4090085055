// One frame of the tube flight, the landscape, the pulsing tube, the two-colour tunnel and the bump
// ball, on the precalculated maps (BM_CopyPage in the same suite is the yardstick).
#include <benchmark/benchmark.h>

#include "parts/bump_ball_part.h"
#include "parts/landscape_part.h"
#include "parts/pulsing_tube_part.h"
#include "parts/tube_flight_part.h"
#include "parts/wave_tunnel_part.h"
#include "show_stage.h"

namespace {

// Frames at ticks spread over the effect's motions.
template <typename Frame>
void RunFrame(benchmark::State& state, void (*enter)(), Frame frame, std::int32_t first, std::int32_t step) {
    ShowStage& show = PreparedShow();
    show.kit.order = 0;
    show.kit.row = 0;  // row 0 throughout
    enter();
    std::int32_t t = first;
    for (auto _ : state) {
        frame(t);
        benchmark::ClobberMemory();
        t = first + (t - first + step) % (4096 * step);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TubeFlightFrame(benchmark::State& state) { RunFrame(state, EnterTubeFlight, TubeFlightFrame, 0, 7); }
BENCHMARK(BM_TubeFlightFrame);

void BM_LandscapeFrame(benchmark::State& state) { RunFrame(state, EnterLandscape, LandscapeFrame, 0, 1); }
BENCHMARK(BM_LandscapeFrame);

void BM_PulsingTubeFrame(benchmark::State& state) { RunFrame(state, EnterPulsingTube, PulsingTubeFrame, 0, 3); }
BENCHMARK(BM_PulsingTubeFrame);

void BM_WaveTunnelFrame(benchmark::State& state) { RunFrame(state, EnterWaveTunnel, WaveTunnelFrame, 257, 1); }
BENCHMARK(BM_WaveTunnelFrame);

void BM_BumpBallFrame(benchmark::State& state) { RunFrame(state, EnterBumpBall, BumpBallFrame, 0, 1); }
BENCHMARK(BM_BumpBallFrame);

}  // namespace
