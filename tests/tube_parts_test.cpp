// The two tube flights and what they share: ring travel, angles, wave, projection, panels, fog and
// the subtractive compose.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/arithmetic.h"
#include "parts/parts.h"
#include "parts/pulsing_tube_part.h"
#include "parts/tube_common.h"
#include "parts/tube_flight_part.h"
#include "parts_support.h"
#include "platform/dac.h"

namespace parts_test {
namespace {

TEST(TubeTravel, RingsStepOneSpacingNearerWhenTheOffsetWraps) {
    struct Case {
        std::int32_t t, spacing, offset, step;
    };
    // The rings move 4 units per tick: the offset is 4t modulo the spacing and the step is the
    // quotient. At t = 1000 with spacing 600, 4000 = 6 * 600 + 400 gives step 6 and offset 400.
    // The pair 199 and 200 pins the wrap, where the offset falls from 796 to 0 just as the step
    // rises.
    const Case cases[] = {{0, 800, 0, 0},   {199, 800, 796, 0}, {200, 800, 0, 1},
                          {250, 800, 200, 1}, {150, 600, 0, 1},   {1000, 600, 400, 6}};
    for (const Case& c : cases) {
        const RingTravel travel = TubeRingTravel(c.t, c.spacing);
        EXPECT_EQ(travel.offset, c.offset) << c.t;
        EXPECT_EQ(travel.step, c.step) << c.t;
    }
}

TEST(TubeAngles, RollAndSwayOfBothFlights) {
    struct Case {
        TubeAngles (*angles)(std::int32_t);
        std::int32_t t;
        std::uint16_t a, b, c;
    };
    const auto sway = [](std::int32_t t) {
        return static_cast<std::uint16_t>(std::nearbyint(3512 * std::cos(std::numbers::pi * t / 2024)));
    };
    // Angles are unsigned 16-bit values, so -512 is held as 65024. In these rows the first angle
    // grows by 8 per tick for the tube flight and by 32 for the pulsing tube, returning to 0 at t
    // = 8192 and t = 2048, where the product reaches 65536.
    const Case cases[] = {
        {TubeFlightAngles, 0, 0, 0, 512},
        {TubeFlightAngles, 256, 2048, 900, static_cast<std::uint16_t>(-512)},
        {TubeFlightAngles, 8192, 0, 0, 512},
        {TubeFlightAngles, 768, 6144, static_cast<std::uint16_t>(-900), static_cast<std::uint16_t>(-512)},
        {PulsingTubeAngles, 0, 0, 0, 3512},
        {PulsingTubeAngles, 2048, 0, 0, sway(2048)},
        {PulsingTubeAngles, 256, 8192, 900, sway(256)},
    };
    for (const Case& c : cases) {
        const TubeAngles angles = c.angles(c.t);
        EXPECT_EQ(angles.a, c.a) << c.t;
        EXPECT_EQ(angles.b, c.b) << c.t;
        EXPECT_EQ(angles.c, c.c) << c.t;
    }
}

// A turn is 256 entries, so entry 64 is the quarter turn with the full radius and entry 32 is 270
// * sin(45 degrees) = 190.9, rounded to 191.
TEST(TubeShape, RingTableIsOneTurnOfRadius270) {
    FillRingTable();
    EXPECT_EQ(RingTable[0], 0);
    EXPECT_EQ(RingTable[32], 191);
    EXPECT_EQ(RingTable[64], 270);
    EXPECT_EQ(RingTable[128], 0);
    EXPECT_EQ(RingTable[192], -270);
    EXPECT_EQ(RingTable[224], -191);
}

TEST(TubeShape, WaveTravelsWithTheRingsAndKeepsTheSignOfTheRemainder) {
    const auto expected = [](int k, int step) {
        // C++ remainder takes the sign of the dividend, and the wave depends on it because 256 is
        // not a multiple of the sine's period of 10 rings. Wrapping -41 up to 215 would give
        // sin(43 pi) = 0 for ring 3 instead of -14.
        const int m = (k - step) % 256;  // the sign of k - step
        return static_cast<int>(std::nearbyint(8.0 * k * std::sin(std::numbers::pi * m / 5)));
    };
    BuildTubeWave(0);
    EXPECT_EQ(TubeWave[0], 0);
    EXPECT_EQ(TubeWave[1], 5);
    EXPECT_EQ(TubeWave[2], 15);
    EXPECT_EQ(TubeWave[5], 0);
    BuildTubeWave(1);
    EXPECT_EQ(TubeWave[3], 23);  // the pattern of ring 2 one ring farther, with ring 3's amplitude
    // k - step = -297 keeps its sign: -297 rem 256 = -41, sin(-41 pi / 5) = -sin(pi / 5).
    BuildTubeWave(300);
    EXPECT_EQ(TubeWave[3], -14);
    for (int k : {0, 7, 14, 100, 255}) EXPECT_EQ(TubeWave[k], expected(k, 300)) << k;
}

class TubeTest : public PartTest {
protected:
    // Spokes 0..6 at columns 20, 50, ... 200, spoke 7 at 230; ring r at row 10 + 12 r. Spoke 7 lies
    // at depth 100, so its panels (the ones closing the ring back to spoke 0) are never drawn.
    std::array<TubeSpoke, 8> Grid(std::int16_t depth) {
        std::array<TubeSpoke, 8> grid{};
        for (int s = 0; s < 8; ++s) {
            for (int r = 0; r < 16; ++r) {
                grid[s][r] = {static_cast<std::int16_t>(20 + 30 * s), static_cast<std::int16_t>(10 + 12 * r),
                              s == 7 ? std::int16_t{100} : depth};
            }
        }
        return grid;
    }
    static std::uint8_t At(const Page& page, int x, int y) { return page[PageIndex(y * 320 + x)]; }
};

TEST_F(TubeTest, AtRestTheMatrixIsTheIdentity) {
    BuildTubeMatrix({0, 0, 0});
    const std::array<float, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(TubeMatrix, identity);
}

TEST_F(TubeTest, DepthAtOrBelowZeroProjectsWithDepthOne) {
    // Projection reads the shared TubeMatrix, so it must be built first. With the identity the
    // inputs pass through unrotated, and the results are x * 1024 / z + 160 and y * 1024 / z +
    // 100, with z replaced by 1 when it is not positive.
    BuildTubeMatrix({0, 0, 0});
    struct Case {
        std::int32_t x, y, z;
        std::int16_t sx, sy, depth;
    };
    const Case cases[] = {
        {10, 20, -5, 10400, 20580, 1},
        {10, 20, 0, 10400, 20580, 1},
        {100, 50, 1024, 260, 150, 1024},
        {-1, 0, 3, -181, 100, 3},             // -1024 / 3 truncates toward zero
        {100, 0, -5, -28512, 100, 1},         // 102560 kept as 16 bits
    };
    for (const Case& c : cases) {
        const TubeVertex v = ProjectTubeVertex(c.x, c.y, c.z);
        EXPECT_EQ(v.x, c.sx) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(v.y, c.sy) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(v.z, c.depth) << c.x << "," << c.y << "," << c.z;
    }
}

TEST_F(TubeTest, PanelsCoverRings0To14FogOnlyRings8To14) {
    TextureBuffer->bytes.fill(9);
    const auto grid = Grid(2000);
    DrawTubePanels(grid, *TextureBuffer, *PageD);
    DrawTubeFog(grid, *PageC);
    // Ring 0 lies at row 10 and ring 14 at 10 + 12 * 14 = 178, so row 175 is covered and row 185,
    // between rings 14 and 15, stays empty. Fog starts at ring 8, row 106, which is why row 100
    // has a panel but no fog.
    for (int y : {12, 60, 100, 175}) EXPECT_EQ(At(*PageD, 100, y), 9) << y;
    for (int y : {5, 185}) EXPECT_EQ(At(*PageD, 100, y), 0) << y;
    EXPECT_EQ(At(*PageD, 260, 100), 0);
    // Depth 2000: 2000 div 80 - 50 = -25, drawn as 231.
    for (int y : {110, 150, 175}) EXPECT_EQ(At(*PageC, 100, y), 231) << y;
    for (int y : {12, 60, 100, 185}) EXPECT_EQ(At(*PageC, 100, y), 0) << y;
}

TEST_F(TubeTest, OnlyThePanelsFirstCornerDecides) {
    TextureBuffer->bytes.fill(9);
    auto grid = Grid(2000);
    // Ring 1 starts at row 22 and ring 2 at row 34. Rows 16, 28 and 40 below therefore sample the
    // panels starting at rings 0, 1 and 2.
    for (int s = 0; s < 7; ++s) grid[s][1].z = 100;  // ring 1 at the viewer
    DrawTubePanels(grid, *TextureBuffer, *PageD);
    EXPECT_EQ(At(*PageD, 100, 16), 9);  // ring 0's panels reach the near corners of ring 1
    EXPECT_EQ(At(*PageD, 100, 28), 0);  // ring 1's panels start at depth 100
    EXPECT_EQ(At(*PageD, 100, 40), 9);
    for (auto& spoke : grid) {
        for (auto& v : spoke) v.z = 100;
    }
    // The panels drawn above would otherwise remain and fail the check for an empty page. PageC
    // needs no clearing, as no fog has been drawn in this test yet.
    PageD->bytes.fill(0);
    DrawTubePanels(grid, *TextureBuffer, *PageD);
    DrawTubeFog(grid, *PageC);
    for (int o = 0; o < 64000; ++o) ASSERT_EQ(PageD->bytes[o] | PageC->bytes[o], 0) << o;
}

TEST_F(TubeTest, ComposeSubtractsTheFogAndBlacksOutWhatPasses128) {
    struct Case {
        int tube, fog, shown;
    };
    // The difference is taken as a byte and values above 128 turn black. 50 - 60 wraps to 246 and
    // shows 0; 50 - 216 wraps to 90 and is shown; 100 - 216 wraps to 140 and shows 0. 128 itself
    // still passes.
    const Case cases[] = {
        {50, 60, 0},      // fog above the tube wraps above 128: black
        {50, 216, 90},    // fog -40 brightens
        {100, 216, 0},    // ... until the sum passes 128
        {128, 0, 128}, {129, 0, 0}, {200, 100, 100}, {0, 0, 0},
    };
    Screen.bytes.fill(7);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        (*PageD)[PageIndex(1 + i)] = static_cast<std::uint8_t>(cases[i].tube);
        (*PageC)[PageIndex(1 + i)] = static_cast<std::uint8_t>(cases[i].fog);
    }
    (*PageD)[64000] = 60;
    ComposeTube(*PageD, *PageC, Screen);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Screen.bytes[1 + i], cases[i].shown) << cases[i].tube << " - " << cases[i].fog;
    }
    // The composed range is offsets 1 to 64000, one byte later than the frame's own 0 to 63999, so
    // the byte just after the frame is written and offset 0 is not.
    EXPECT_EQ(Screen.bytes[0], 7);
    EXPECT_EQ(Screen.bytes[64000], 60);
    EXPECT_EQ(Screen.bytes[64001], 7);
}

TEST_F(TubeTest, TubeFlightPaletteFallsWithTheRow) {
    // The order is already beyond the end passed in, yet one frame is still drawn, which lets a
    // single call show the palette for a chosen row.
    kit.order = 14;  // past the end order: one frame
    kit.row = 0;
    TubeFlightPart(13);
    EXPECT_EQ(frames.frames, 1);
    // Blue ramp top entry 63 at level 63.
    EXPECT_EQ(platform::TheDac().Component(127, 2), 62);
    EXPECT_EQ(Screen.bytes[0], 0);
    kit.row = 63;
    TubeFlightPart(13);
    // Row 63 brings the level down to 0, so all 256 colours times 3 components are black. At row 0
    // the level was 63, giving 63 * 63 / 64 = 62 above.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(platform::TheDac().Entries()[i], 0) << i;
}

TEST_F(TubeTest, TubeFlightWithoutSoundDrawsOneFrameWithoutTheKit) {
    NoSound = true;
    TubeFlightPart(13);
    EXPECT_EQ(frames.frames, 1);
    EXPECT_EQ(kit.queries, 0);
}

TEST(PulsingTube, WordAdvancesWithTheRows) {
    struct Run {
        int first, last, word;
    };
    // The runs match row * 10 / 64 rounded to nearest with ties to even. Row 16 gives 2.5 and
    // stays at word 2, while row 48 gives 7.5 and goes up to word 8, so the runs are not all the
    // same length.
    const Run runs[] = {{0, 3, 0},    {4, 9, 1},    {10, 16, 2},  {17, 22, 3},  {23, 28, 4}, {29, 35, 5},
                        {36, 41, 6},  {42, 47, 7},  {48, 54, 8},  {55, 60, 9},  {61, 63, 10}};
    for (const Run& run : runs) {
        for (int row = run.first; row <= run.last; ++row) {
            EXPECT_EQ(TubeWordIndex(static_cast<std::uint16_t>(row)), run.word) << "row " << row;
        }
    }
}

TEST_F(TubeTest, PulseCornersBreatheBetweenOnceAndTwiceTheRadius) {
    FillRingTable();
    // A flat wave and an identity matrix leave only the breathing and the projection to move the
    // corners. The ring table must be filled beforehand, since the corners take their radius from
    // it.
    TubeWave.fill(0);
    TubeMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    BuildPulseVertices(0, 0);
    // Corner (0, 0): factor 1.5, y = 405 at depth -2400, projected with depth 1.
    EXPECT_EQ(PulseVertices[0][0].x, 160);
    // 405 is 270 * 1.5. The projected 414820 does not fit 16 bits and is kept as 21604.
    EXPECT_EQ(PulseVertices[0][0].y, static_cast<std::int16_t>(405 * 1024 + 100));
    EXPECT_EQ(PulseVertices[0][0].z, 1);
    // Corner (0, 5) at depth 600: y breathes with sin(pi * 2 * 125 / 1024).
    const int y = static_cast<int>(std::nearbyint(270 * (std::sin(std::numbers::pi * 250 / 1024) / 2 + 1.5)));
    // The factor sin / 2 + 1.5 is about 1.847 here, so y is 499, and 499 * 1024 / 600 truncates to
    // 851, giving 951 after adding the centre row.
    EXPECT_EQ(PulseVertices[0][5].y, y * 1024 / 600 + 100);
    EXPECT_EQ(PulseVertices[0][5].z, 600);
    // Corner (4, 6): x = 270 breathing with sin(pi * 2 * (90 + 16) / 1024), y = RingTable[128] = 0.
    const int x = static_cast<int>(std::nearbyint(270 * (std::sin(std::numbers::pi * 212 / 1024) / 2 + 1.5)));
    EXPECT_EQ(PulseVertices[4][6].x, x * 1024 / 1200 + 160);
    EXPECT_EQ(PulseVertices[4][6].y, 100);
}

TEST_F(TubeTest, PulsingTubeDimsWithTheRowAndSkipsTheKitWithoutSound) {
    kit.order = 21;
    kit.row = 63;
    PulsingTubePart(20);
    EXPECT_EQ(frames.frames, 1);
    EXPECT_EQ(platform::TheDac().Component(127, 1), 63 * 21 / 64);  // green ramp top at level 21
    // The first call counted a frame and may have queried the kit, so both counters restart before
    // the run without sound.
    frames.frames = 0;
    kit.queries = 0;
    NoSound = true;
    PulsingTubePart(20);
    EXPECT_EQ(frames.frames, 1);
    EXPECT_EQ(kit.queries, 0);
}

}  // namespace
}  // namespace parts_test
