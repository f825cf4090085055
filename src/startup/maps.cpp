#include "startup/maps.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "platform/random.h"
#include "showdata/tables.h"

namespace {

// Round(x) for a value that is cheap in double precision and dear in extended: the double decides
// unless it lies too near a rounding boundary (n + 1/2) to be sure, and then exact() does.
template <typename Exact>
int RoundChecked(double fast, Exact exact) {
    const double fraction = fast - std::floor(fast);
    if (std::abs(fraction - 0.5) > 1e-9) return static_cast<int>(std::nearbyint(fast));
    return Round(exact());
}

std::uint8_t Clamp127(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 127 ? 127 : v)); }

// Round(sqrt|s|) of s = dx*dx + dy*dy with each square and the sum kept to 16 signed bits: beyond a
// radius of about 181 the sum wraps and the distance falls back (173 in the corners). The root of
// an integer never lies on n + 1/2, so double precision rounds it as extended would.
int DistanceTerm(std::int16_t dx, std::int16_t dy) {
    const auto sx = static_cast<std::int16_t>(static_cast<std::uint16_t>(dx * dx));
    const auto sy = static_cast<std::int16_t>(static_cast<std::uint16_t>(dy * dy));
    const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(sx + sy));
    return static_cast<int>(std::nearbyint(std::sqrt(static_cast<double>(std::abs(int{s})))));
}

std::uint8_t AngleOf(int x, int y, std::int16_t cx, std::int16_t cy) {
    const auto dx = static_cast<std::int16_t>(x - cx);
    const auto dy = static_cast<std::int16_t>(y - cy);
    const int q = dy == 0 ? 1 : dy;
    const int t = RoundChecked(std::atan(static_cast<double>(dx) / q) * 256 / std::numbers::pi,
                               [&] { return ArcTan(Extended(dx) / q) * 256 / Pi; });
    auto a = static_cast<std::uint8_t>(static_cast<std::uint8_t>(t) >> 1);
    if (x > cx || (x == cx && y > cy)) a = static_cast<std::uint8_t>(a + 128);
    return a;
}

// Visits the 320x200 pixels row by row and writes what value(x, y) gives.
template <typename Value>
void FillMap320(Page& page, Value value) {
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            page[PageIndex(y * ScreenWidth + x)] = static_cast<std::uint8_t>(value(x, y));
}

// The sine checker of the pattern texture: the cells where Round(w) > 0, that is w > 1/2 (a tie
// rounds to the even 0).
bool PatternCellTurned(int x, int y) {
    const Extended w = Extended(20) * SinTable[(16 * x) % 2048] + Extended(20) * SinTable[(16 * y) % 2048];
    return w > 0.5;
}

// Every byte of the checker's turned cells becomes turn(byte).
template <typename Turn>
void TurnPatternCells(Page& texture, Turn turn) {
    for (int x = 0; x <= 255; ++x)
        for (int y = 0; y <= 255; ++y)
            if (PatternCellTurned(x, y)) {
                std::uint8_t& p = texture[PageIndex(y * 256 + x)];
                p = static_cast<std::uint8_t>(turn(p));
            }
}
}  // namespace

void MakeAngleMap(std::int16_t centreX, std::int16_t centreY, Page& page, std::uint16_t factor) {
    FillMap320(page, [&](int x, int y) { return AngleOf(x, y, centreX, centreY) * factor; });
}

void MakeMirroredAngleMap(std::int16_t centreX, std::int16_t centreY, Page& page, std::uint16_t factor) {
    FillMap320(page, [&](int x, int y) {
        const int a = AngleOf(x, y, centreX, centreY);
        return (a <= 127 ? a : 255 - a) * factor;
    });
}

void MakeDepthMap(std::int16_t centreX, std::int16_t centreY, Page& page, std::uint16_t numerator) {
    FillMap320(page, [&](int x, int y) {
        const int d = DistanceTerm(static_cast<std::int16_t>(x - centreX), static_cast<std::int16_t>(y - centreY));
        return numerator / ((d < 3 ? 3 : d) + 20);
    });
}

void MakeWavyDistanceMap(std::int16_t centreX, std::int16_t centreY, Page& page, std::uint16_t) {
    // d is at most 181 (the root of 32768), so its values are worked out once each.
    std::array<std::uint8_t, 182> byDistance;
    for (int d = 0; d <= 181; ++d) {
        const int w = d + Round(20 * Sin(d * Pi / 24));
        byDistance[d] = static_cast<std::uint8_t>(w == 0 ? 1 : w);
    }
    FillMap320(page, [&](int x, int y) {
        return byDistance[DistanceTerm(static_cast<std::int16_t>(x - centreX), static_cast<std::int16_t>(y - centreY))];
    });
}

void MakeDistanceMap(Page& page) {
    for (int y = 0; y <= 99; ++y)
        for (int x = 0; x <= 159; ++x) {
            const auto v = static_cast<std::uint8_t>(
                DistanceTerm(static_cast<std::int16_t>(100 - y), static_cast<std::int16_t>(160 - x)));
            page[PageIndex(RowOffset[y] + x)] = v;
            page[PageIndex(RowOffset[199 - y] + 319 - x)] = v;
            page[PageIndex(RowOffset[y] + 319 - x)] = v;
            page[PageIndex(RowOffset[199 - y] + x)] = v;
        }
}

void MakeLandscape(Page& height, Page& shade) {
    std::array<Extended, 128> waveI, waveJ;
    for (int k = 0; k <= 127; ++k) {
        waveI[k] = 45 * Cos(k * Pi / 32);
        waveJ[k] = 45 * Cos(k * Pi / 64);
    }
    for (int i = 0; i <= 127; ++i)
        for (int j = 0; j <= 127; ++j) {
            const Extended e = waveI[i] + waveJ[j] + Random(36);
            const auto v = static_cast<std::uint8_t>(std::abs(Round(e)) + 10);
            const auto o = PageIndex(2 * j * 256 + 2 * i);
            height[o] = height[PageIndex(o + 1)] = v;
            height[PageIndex(o + 256)] = height[PageIndex(o + 257)] = v;
        }
    for (int k = 0; k < 9; ++k) Blur256(height);

    for (int x = 0; x <= 255; ++x)
        for (int y = 0; y <= 255; ++y) {
            const auto o = PageIndex(y * 256 + x);
            const int r = Random(23);
            const auto v = static_cast<std::int16_t>((height[o] - height[PageIndex(o + 1)]) * 20 + 63 + r);
            shade[o] = Clamp127(v);
            if (height[o] > 160) shade[o] = static_cast<std::uint8_t>(shade[o] + 10);
        }
    for (int k = 0; k < 4; ++k) Blur256(shade);

    // The sea: flat at 15, its shade moved into the upper half of the palette.
    for (int o = 0; o <= 65535; ++o)
        if (height[PageIndex(o)] < 15) {
            shade[PageIndex(o)] = static_cast<std::uint8_t>(shade[PageIndex(o)] + 128);
            height[PageIndex(o)] = 15;
        }
}

void FillNoiseTexture(Page& texture) {
    for (int x = 0; x <= 255; ++x)
        for (int y = 0; y <= 255; ++y) {
            const int r = Random(static_cast<std::uint16_t>(127 - std::abs(x - 128) / 2));
            // The remainder keeps the dividend's sign: -1 in the last row gives the byte 255.
            texture[PageIndex(y * 256 + x)] = static_cast<std::uint8_t>((r + 127 - std::abs(y - 127)) % 127);
        }
}

void FillPatternTexture(Page& texture) {
    std::array<int, 511> stripe;
    for (int k = 0; k <= 510; ++k) stripe[k] = Round(40 * Cos(k * Pi / 63));
    for (int x = 0; x <= 255; ++x)
        for (int y = 0; y <= 255; ++y) {
            const int v = stripe[x + y] + Random(128);
            texture[PageIndex(y * 256 + x)] = Clamp127(v);
        }
    TurnPatternCells(texture, [](int p) { return 128 - p; });
}

void NegatePatternCells(Page& texture) {
    TurnPatternCells(texture, [](int p) { return 256 - p; });
}

void MakeRadialRamp(Page& page) {
    for (int x = 0; x <= 319; ++x)
        for (int y = 0; y <= 199; ++y) {
            const int a = (4 * (y - 99)) / 5;
            const int b = (4 * (x - 159)) / 5;
            const int n = a * a + b * b;
            const int v = RoundChecked(127 * std::sin(std::numbers::pi * std::sqrt(static_cast<double>(n)) / 512),
                                       [&] { return 127 * Sin(Pi * Sqrt(Extended(n)) / 512); });
            page[PageIndex(y * 320 + x)] = static_cast<std::uint8_t>(v);
        }
}
