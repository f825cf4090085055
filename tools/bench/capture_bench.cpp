// The capture's work for one frame: the effect's drawing, the screen as palette indices into the PNG
// encoder, and all of it together with the file written.
// The tube flight stands for the busy pictures, the bump ball for the calm ones.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/png.h"
#include "gfx/vga.h"
#include "parts/bump_ball_part.h"
#include "parts/tube_flight_part.h"
#include "platform/dac.h"
#include "show_stage.h"

namespace {

struct Effect {
    void (*enter)();
    void (*frame)(std::int32_t t);
    std::int32_t step;  // ticks between two frames at 70 frames a second
};

const Effect Effects[] = {{EnterTubeFlight, TubeFlightFrame, 7}, {EnterBumpBall, BumpBallFrame, 1}};
const char* const EffectNames[] = {"tube flight", "bump ball"};

// The effect of the benchmark's first argument entered, its first frame on the screen.
const Effect& Enter(benchmark::State& state) {
    ShowStage& show = PreparedShow();
    show.kit.order = 0;
    show.kit.row = 0;
    const Effect& effect = Effects[state.range(0)];
    effect.enter();
    effect.frame(0);
    state.SetLabel(EffectNames[state.range(0)]);
    return effect;
}

// A directory of its own in $TMPDIR (else /tmp) for the files one benchmark writes, removed
// afterwards.
class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/demo-capture-bench-XXXXXX";
        if (mkdtemp(name.data())) path_ = name;
    }
    ~ScratchDir() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The screen and the DAC into a PNG: what a capture's worker does for each frame.
void BM_CaptureEncodePng(benchmark::State& state) {
    Enter(state);
    backend::FramePngEncoder encoder(static_cast<int>(state.range(1)));
    std::vector<std::uint8_t> png;
    for (auto _ : state) {
        encoder.Encode(Screen.data(), platform::TheDac(), png);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_CaptureEncodePng)->Args({0, 0})->Args({0, 3})->Args({1, 0});

// Draw, encode, write: one frame of the capture on one core.
void BM_CaptureFrame(benchmark::State& state) {
    const Effect& effect = Enter(state);
    ScratchDir dir;
    if (dir.Path().empty()) {
        state.SkipWithError("cannot make a directory for the frames");
        return;
    }
    backend::FramePngEncoder encoder(0);
    std::vector<std::uint8_t> png;
    std::int32_t t = 0;
    long frame = 0;
    for (auto _ : state) {
        effect.frame(t);
        const std::string path = dir.Path() + "/frame-" + std::to_string(frame++ % 64) + ".png";
        if (!encoder.Encode(Screen.data(), platform::TheDac(), png) || !backend::WriteBytes(path, png))
            state.SkipWithError("cannot write a frame");
        t = (t + effect.step) % (4096 * effect.step);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureFrame)->Arg(0)->Arg(1);

}  // namespace
