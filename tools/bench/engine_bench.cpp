// The 3D engine: fill rate of the two triangle fillers on a frame-sized pair of triangles and on
// many small ones (items are pixels), normals of the ball, and one whole ball frame of the last
// effect. BM_CopyPage in the same run is the yardstick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine3d/engine.h"
#include "gfx/vga.h"
#include "parts/bump_ball_part.h"
#include "show_stage.h"

namespace {

struct Tri {
    std::int16_t x1, y1, x2, y2, x3, y3, u1, v1, u2, v2, u3, v3;
};

std::unique_ptr<Page> PatternPage() {
    auto page = std::make_unique<Page>();
    for (int o = 0; o < 65536; ++o) page->bytes[o] = static_cast<std::uint8_t>((o * 37) ^ (o >> 8));
    return page;
}

// The whole texture over the frame, as the effects map a quad.
std::vector<Tri> FrameQuad() {
    return {{0, 0, 320, 0, 320, 200, 0, 0, 255, 0, 255, 255}, {0, 0, 0, 200, 320, 200, 0, 0, 0, 255, 255, 255}};
}

// Small triangles of sides up to 12 pixels all over the frame.
std::vector<Tri> SmallTriangles() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, 300), y(0, 185), d(0, 12), t(0, 200);
    std::vector<Tri> tris;
    for (int i = 0; i < 2000; ++i) {
        const auto x0 = static_cast<std::int16_t>(x(rng)), y0 = static_cast<std::int16_t>(y(rng));
        const auto u0 = static_cast<std::int16_t>(t(rng)), v0 = static_cast<std::int16_t>(t(rng));
        const auto at = [&](int base) { return static_cast<std::int16_t>(base + d(rng)); };
        tris.push_back({x0, y0, at(x0), at(y0), at(x0), at(y0), u0, v0, at(u0), at(v0), at(u0), at(v0)});
    }
    return tris;
}

template <bool texture>
void Fill(const std::vector<Tri>& tris, const Page& source, Page& target) {
    for (const Tri& t : tris) {
        if constexpr (texture) {
            TextureTriangle(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.u1, t.v1, t.u2, t.v2, t.u3, t.v3, source, target);
        } else {
            GouraudTriangle(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.u1, t.v1, t.u2, t.v2, t.u3, t.v3, source, target);
        }
    }
}

// Pixels one pass over the triangles writes, overdraw included: each triangle is drawn on two
// pages of different fill, and a byte that differs from its page's fill on either was written.
template <bool texture>
std::int64_t PixelsWritten(const std::vector<Tri>& tris) {
    std::int64_t pixels = 0;
    auto source = PatternPage();
    auto zeros = std::make_unique<Page>(), ones = std::make_unique<Page>();
    zeros->bytes.fill(0);
    ones->bytes.fill(0xFF);
    for (const Tri& t : tris) {
        Fill<texture>({t}, *source, *zeros);
        Fill<texture>({t}, *source, *ones);
        const int top = std::max(0, static_cast<int>(std::min({t.y1, t.y2, t.y3})));
        const int bottom = std::min(199, static_cast<int>(std::max({t.y1, t.y2, t.y3})));
        for (int o = top * 320; o < (bottom + 1) * 320; ++o) {
            pixels += zeros->bytes[o] != 0 || ones->bytes[o] != 0xFF;
            zeros->bytes[o] = 0;
            ones->bytes[o] = 0xFF;
        }
    }
    return pixels;
}

template <bool texture>
void BM_Fill(benchmark::State& state, std::vector<Tri> (*make)()) {
    const std::vector<Tri> tris = make();
    auto source = PatternPage();
    auto target = std::make_unique<Page>();
    for (auto _ : state) {
        Fill<texture>(tris, *source, *target);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PixelsWritten<texture>(tris));
    state.counters["triangles"] = static_cast<double>(tris.size());
}
void BM_TextureTriangle(benchmark::State& state, std::vector<Tri> (*make)()) { BM_Fill<true>(state, make); }
void BM_GouraudTriangle(benchmark::State& state, std::vector<Tri> (*make)()) { BM_Fill<false>(state, make); }
BENCHMARK_CAPTURE(BM_TextureTriangle, frame, FrameQuad);
BENCHMARK_CAPTURE(BM_GouraudTriangle, frame, FrameQuad);
BENCHMARK_CAPTURE(BM_TextureTriangle, small, SmallTriangles);
BENCHMARK_CAPTURE(BM_GouraudTriangle, small, SmallTriangles);

// A ball of its own, made as the start-up makes the show's (loaded, centred, normals, warped), in
// the engine the show installed: the unit is neither started afresh nor uninstalled, since the
// benchmarks of the effects that run after these draw the show's ball in it.
struct Ball {
    Object3D object;
    Ball() {
        PreparedShow();
        LoadObject(std::string(DEMO_SOURCE_DIR) + "/assets/kule.fen", object);
        CentreObject(object);
        Calcnormals(object);
        WarpObject(object, 100, 140, 100, 10, 10, 10);
    }
    ~Ball() { FreeObject(object); }
};

void BM_CalcnormalsBall(benchmark::State& state) {
    Ball ball;
    for (auto _ : state) {
        Calcnormals(ball.object);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CalcnormalsBall);

// One frame of the last effect's scene work at its clock t (58 ticks a second), cycling through
// its first few seconds: inside the ball, the frame is covered.
void BM_BallFrame(benchmark::State& state) {
    Ball ball;
    KeepNegativeFaces = 1;
    KeepPositiveFaces = 0;
    DepthCeiling = -50;
    auto texture = PatternPage();
    auto target = std::make_unique<Page>();
    std::int32_t t = 0;
    for (auto _ : state) {
        const BallPose pose = BallPoseAt(t);
        ClearScene();
        ProjectObject(ball.object, pose.angle1, pose.angle2, pose.angle3, 0, 160, 100, pose.distance, 4, *texture,
                      *target);
        SortScene();
        DrawScene();
        benchmark::ClobberMemory();
        t = (t + 1) % 600;
    }
    state.counters["faces"] = SceneFaces;
}
BENCHMARK(BM_BallFrame);

}  // namespace
