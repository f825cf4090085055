#include "parts/tube_common.h"

#include "engine3d/engine.h"
#include "common/arithmetic.h"

std::array<std::int16_t, 256> RingTable{};
std::array<std::int16_t, 256> TubeWave{};
std::array<float, 9> TubeMatrix{};

namespace {
constexpr int LastPanelRing = 13;
constexpr int NearestFogRing = 8;
constexpr std::int16_t NearestPanelDepth = 100;

// The panels of rings 13 down to nearestRing, each ring's spokes from the last down, whose first
// corner lies beyond depth 100 (the other corners are not looked at): panel(a, b, c, d) with
// a = (s, r), b = (s + 1, r), c = (s + 1, r + 1), d = (s, r + 1), the spokes closing the ring.
template <typename Panel>
void ForEachVisiblePanel(std::span<const TubeSpoke> spokes, int nearestRing, Panel panel) {
    const int count = static_cast<int>(spokes.size());
    for (int r = LastPanelRing; r >= nearestRing; --r) {
        for (int s = count - 1; s >= 0; --s) {
            const TubeVertex& a = spokes[s][r];
            if (a.z <= NearestPanelDepth) continue;
            const int next = (s + 1) % count;
            panel(a, spokes[next][r], spokes[next][r + 1], spokes[s][r + 1]);
        }
    }
}

std::int16_t FogColour(const TubeVertex& v) { return static_cast<std::int16_t>(v.z / 80 - 50); }

// sin(pi m / 5) for m = -255..255, the remainders the wave is built from; worked out once, since
// an extended-precision sine costs more than the rest of the wave.
const std::array<Extended, 511>& WaveSines() {
    static const auto sines = [] {
        std::array<Extended, 511> table{};
        for (int m = -255; m <= 255; ++m) table[m + 255] = Sin(Pi * m / 5);
        return table;
    }();
    return sines;
}

// The pages are distinct, which lets the loop run sixteen bytes at a time.
void SubtractFog(const std::uint8_t* __restrict tube, const std::uint8_t* __restrict fog, std::uint8_t* __restrict out,
                 int count) {
    for (int o = 0; o < count; ++o) {
        const auto d = static_cast<std::uint8_t>(tube[o] - fog[o]);
        out[o] = d <= 128 ? d : 0;
    }
}

float Sine(std::uint16_t angle) { return SinTable[angle >> 5]; }
// The sine a quarter turn back: -cos at table precision.
float MinusCosine(std::uint16_t angle) { return SinTable[PageIndex(angle - 16384) >> 5]; }
}  // namespace

RingTravel TubeRingTravel(std::int32_t t, std::int32_t spacing) {
    const auto travel = static_cast<std::int32_t>(4u * static_cast<std::uint32_t>(t));
    return {travel % spacing, travel / spacing};
}

std::uint16_t RoundAngle(Extended x) { return static_cast<std::uint16_t>(Round(x)); }

void FillRingTable() {
    for (int k = 0; k < 256; ++k) {
        RingTable[k] = static_cast<std::int16_t>(Round(270 * Sin(Pi * k / 128)));
    }
}

void BuildTubeWave(std::int32_t step) {
    const auto& sines = WaveSines();
    for (int k = 0; k < 256; ++k) {
        const std::int32_t m = (k - step) % 256;  // keeps the sign of k - step
        TubeWave[k] = static_cast<std::int16_t>(Round(Extended(8) * k * sines[m + 255]));
    }
}

void BuildTubeMatrix(TubeAngles angles) {
    const Extended sA = Sine(angles.a), cA = MinusCosine(angles.a);
    const Extended sB = Sine(angles.b), cB = MinusCosine(angles.b);
    const Extended sC = Sine(angles.c), cC = MinusCosine(angles.c);
    TubeMatrix = {
        static_cast<float>(cC * cA + sC * sB * sA), static_cast<float>(cA * sC * sB - cC * sA),
        static_cast<float>(cB * sC),                static_cast<float>(cB * sA),
        static_cast<float>(cB * cA),                static_cast<float>(-sB),
        static_cast<float>(cC * sB * sA - cA * sC), static_cast<float>(sC * sA + cC * cA * sB),
        static_cast<float>(cC * cB),
    };
}

TubeVertex ProjectTubeVertex(std::int32_t x, std::int32_t y, std::int32_t z) {
    const auto& m = TubeMatrix;
    const auto dot = [&](int row) {
        return Round(Extended(x) * m[3 * row] + Extended(y) * m[3 * row + 1] + Extended(z) * m[3 * row + 2]);
    };
    std::int32_t depth = dot(2);
    if (depth <= 0) depth = 1;
    const std::int32_t sx = dot(0) * 1024 / depth + 160;
    const std::int32_t sy = dot(1) * 1024 / depth + 100;
    return {static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy), static_cast<std::int16_t>(depth)};
}

void DrawTubePanels(std::span<const TubeSpoke> spokes, const Page& texture, Page& target) {
    ForEachVisiblePanel(spokes, 0, [&](const auto& a, const auto& b, const auto& c, const auto& d) {
        TextureTriangle(a.x, a.y, b.x, b.y, c.x, c.y, 0, 0, 255, 0, 255, 255, texture, target);
        TextureTriangle(a.x, a.y, d.x, d.y, c.x, c.y, 0, 0, 0, 255, 255, 255, texture, target);
    });
}

void DrawTubeFog(std::span<const TubeSpoke> spokes, Page& fog) {
    ForEachVisiblePanel(spokes, NearestFogRing, [&](const auto& a, const auto& b, const auto& c, const auto& d) {
        GouraudTriangle(a.x, a.y, b.x, b.y, c.x, c.y, 0, FogColour(a), 0, FogColour(b), 0, FogColour(c),
                        *TextureBuffer, fog);
        GouraudTriangle(a.x, a.y, d.x, d.y, c.x, c.y, 0, FogColour(a), 0, FogColour(d), 0, FogColour(c),
                        *TextureBuffer, fog);
    });
}

void ComposeTube(const Page& tube, const Page& fog, Page& screen) {
    // Offset 0 keeps the screen's black; offset 64000 lies just past the frame.
    SubtractFog(tube.data() + 1, fog.data() + 1, screen.data() + 1, FrameBytes);
}
