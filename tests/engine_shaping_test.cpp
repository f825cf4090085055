// Object centring and warping, the radial texture generators and the byte-pair swap.
#include <algorithm>
#include <memory>

#include "engine_fixtures.h"
#include "platform/random.h"

using namespace enginetest;

namespace {

// Runs the routines that reshape point sets and fill 256 by 256 texture blocks, and compares their
// output with values worked out by hand. PointsOf turns an object's separate coordinate arrays
// back into a list, with LastPoint as an index, so the loop includes it. The texture tests draw
// into a heap-allocated Page and sample single bytes through At, or compare whole blocks. Cases
// that share a block in a loop rely on each call overwriting the bytes sampled afterwards. The
// noise test must seed the generator directly before each noisy call, or its two blocks would
// differ.
std::vector<Point> PointsOf(const Object3D& obj) {
    std::vector<Point> points;
    for (int i = 0; i <= obj.LastPoint; ++i) points.push_back({obj.PointX[i], obj.PointY[i], obj.PointZ[i]});
    return points;
}

struct CentreCase {
    const char* what;
    std::vector<Point> before, after;
};

// Each axis moves by minus half the sum of its smallest and largest coordinate. In the last case x
// runs from -10 to 20, so every x moves by -5; y from 0 to 30 gives -15, and z from -3 to 7 gives
// -2.
TEST(EngineShaping, CentreObjectMovesTheMiddleOfTheBoundsToTheOrigin) {
    for (const CentreCase& c :
         {CentreCase{"already centred", {{-5, 5, 0}, {5, -5, 5}, {0, 0, -5}}, {{-5, 5, 0}, {5, -5, 5}, {0, 0, -5}}},
          CentreCase{"one point", {{17, -300, 4}}, {{0, 0, 0}}},
          // Offsets -(4 + 1) div 2 = -2 and -(-4 - 1) div 2 = 2: the division truncates toward zero.
          CentreCase{"odd spans", {{1, -4, 0}, {4, -1, 0}}, {{-1, -2, 0}, {2, 1, 0}}},
          CentreCase{"the extremes come from any point", {{0, 0, 0}, {-10, 30, 7}, {20, 10, -3}},
                     {{-5, -15, -2}, {-15, 15, 5}, {15, -5, -5}}}}) {
        SCOPED_TRACE(c.what);
        Shape shape{c.before, {{0, 0, 0}}};
        Object3D obj = MakeObject(shape);
        CentreObject(obj);
        EXPECT_EQ(PointsOf(obj), c.after);
    }
}

TEST(EngineShaping, WarpObjectMovesEachAxisByAWaveOfAnotherAxisBeforeTheMove) {
    const Object3D original = MakeObject({{{0, 0, 0}, {50, 70, 50}, {0, 0, 50}, {-100, 35, 100}, {33, -7, 12}}, {{0, 0, 0}}});
    Object3D still = original;
    // With all three amplitudes zero the wave lengths have no effect.
    WarpObject(still, 100, 140, 100, 0, 0, 0);
    EXPECT_EQ(PointsOf(still), PointsOf(original));

    Object3D warped = original;
    // The lengths are half waves. For (50, 70, 50), y = 70 gives Round(10 sin(70 pi / 140)) = 10
    // for x, while cos(50 pi / 100) = 0 leaves y and z alone.
    WarpObject(warped, 100, 140, 100, 10, 10, 10);
    // (0, 0, 50): dz = 10 from x = 0; dy = Round(10 cos(pi / 2)) = 0 from the old z, not the new 60.
    // (-100, 35, 100): dz = Round(10 cos(-pi)) = -10, dx = Round(10 sin(pi / 4)) = 7, dy = -10.
    // (33, -7, 12): dz = Round(10 cos(0.33 pi)) = 5, dx = Round(10 sin(-0.05 pi)) = -2, dy = Round(9.29) = 9.
    EXPECT_EQ(PointsOf(warped),
              (std::vector<Point>{{0, 10, 10}, {60, 70, 50}, {0, 0, 60}, {-93, 25, 90}, {31, 2, 17}}));
}

// Row and column must each lie in 0 to 255; a column of 256 would silently read the next row.
std::uint8_t At(const Page& block, int row, int column) { return block.bytes[row * 256 + column]; }

TEST(EngineShaping, TheSpotIs127InTheMiddleFallingToOneAtDistance127) {
    auto block = std::make_unique<Page>();
    MakeSpotTexture(*block, 0, 0);
    for (int row : {127, 128})
        for (int column : {127, 128}) EXPECT_EQ(At(*block, row, column), 127);
    // The corners lie about 180 from the centre, where 128 minus the distance would be negative,
    // so the floor of 1 applies.
    for (int row : {0, 255})
        for (int column : {0, 255}) EXPECT_EQ(At(*block, row, column), 1);
    // Row 127, column 27 lies 100 from the centre point (127, 127): 128 - 100.
    EXPECT_EQ(At(*block, 127, 27), 28);
    EXPECT_EQ(At(*block, 27, 127), 28);
    EXPECT_EQ(At(*block, 228, 128), 28);  // the mirror image of row 27
    for (auto b : block->bytes) ASSERT_GE(b, 1);
}

struct RadialCase {
    const char* what;
    std::uint8_t kind, base;
    int centre, ring, corner;
};

// Row 127, column 127 is written last from (i, j) = (128, 128), at distance sqrt 2; row 127,
// column 79 from (79, 128), at 48.01; the corner at 179.6.

TEST(EngineShaping, RadialProfilesByKind) {
    auto block = std::make_unique<Page>();
    for (const RadialCase& c : {RadialCase{"kind 0", 0, 0, 62, 39, 0},
                                RadialCase{"kind 1", 1, 0, 125, 56, 25},
                                RadialCase{"kind 2", 2, 0, 15, 7, 0},
                                RadialCase{"kind 3", 3, 0, 15, 7, 0},
                                RadialCase{"a base wraps with no lower limit", 1, 131, 0, 187, 156},
                                RadialCase{"a base on kind 0", 0, 200, 6, 239, 200}}) {
        SCOPED_TRACE(c.what);
        // The third argument is the noise range, zero here so that the bytes are exact. The base
        // is added modulo 256: 131 + 125 gives 0, and 200 + 62 gives 6.
        MakeRadialTexture(*block, c.base, 0, c.kind);
        EXPECT_EQ(At(*block, 127, 127), c.centre);
        EXPECT_EQ(At(*block, 127, 127 - 48), c.ring);
        EXPECT_EQ(At(*block, 0, 0), c.corner);
    }
}

TEST(EngineShaping, KindTwoFallsInRingsAndKindThreeIsTheSame) {
    auto two = std::make_unique<Page>(), three = std::make_unique<Page>();
    MakeRadialTexture(*two, 0, 0, 2);
    MakeRadialTexture(*three, 0, 0, 3);
    EXPECT_EQ(two->bytes, three->bytes);
    // Along row 127 from the centre point (127, 127) outwards to the left.
    for (int d = 0; d <= 127; ++d) {
        // The value drops by one every 4 pixels from 15 to 8, stays at 7 for distances 32 to 63,
        // then drops every 8 pixels from 7 to 0.
        const int expected = d < 32 ? 15 - d / 4 : d > 63 ? 15 - d / 8 : 7;
        ASSERT_EQ(At(*two, 127, 127 - d), expected) << d;
    }
}

TEST(EngineShaping, NoiseIsAddedBeforeTheCapAt127) {
    auto clean = std::make_unique<Page>(), noisy = std::make_unique<Page>(), again = std::make_unique<Page>();
    MakeRadialTexture(*clean, 0, 0, 1);
    platform::RandSeed(5);
    MakeRadialTexture(*noisy, 0, 40, 1);
    int capped = 0;
    for (int o = 0; o < 65536; ++o) {
        ASSERT_GE(noisy->bytes[o], clean->bytes[o]) << o;
        // A noise range of 40 adds 0 to 39: a clean 56 may reach 95, but a clean 125 stops at 127.
        ASSERT_LE(noisy->bytes[o], std::min(clean->bytes[o] + 39, 127)) << o;
        capped += noisy->bytes[o] == 127;
    }
    // Without enough capped bytes the upper bound above would hardly test the cap.
    EXPECT_GT(capped, 500);
    // The bounds alone would also accept a block with no noise at all.
    EXPECT_NE(noisy->bytes, clean->bytes);

    platform::RandSeed(5);
    MakeRadialTexture(*again, 0, 40, 1);
    EXPECT_EQ(noisy->bytes, again->bytes);
}

TEST(EngineShaping, SwapBytePairsSwapsUpToTheFirstPairPastTheFrame) {
    auto page = std::make_unique<Page>(), copy = std::make_unique<Page>();
    // The two bytes of an even-aligned pair differ by 7 modulo 256, so a pair left unswapped
    // cannot pass.
    for (int o = 0; o < 65536; ++o) page->bytes[o] = static_cast<std::uint8_t>(o * 7 + (o >> 8));
    *copy = *page;
    auto swapped = std::make_unique<Page>(*page);
    SwapBytePairs(*page, *swapped);
    // The frame is 320 * 200 = 64000 bytes, yet the pair at 64000 and 64001 is swapped too, hence
    // the inclusive limit.
    for (int o = 0; o <= 64000; o += 2) {
        ASSERT_EQ(swapped->bytes[o], page->bytes[o + 1]);
        ASSERT_EQ(swapped->bytes[o + 1], page->bytes[o]);
    }
    for (int o = 64002; o < 65536; ++o) ASSERT_EQ(swapped->bytes[o], page->bytes[o]);

    // With source and destination the same page, both bytes of a pair must be read before either
    // is written.
    SwapBytePairs(*page, *page);
    EXPECT_EQ(page->bytes, swapped->bytes);
    SwapBytePairs(*page, *page);
    EXPECT_EQ(page->bytes, copy->bytes);
}

}  // namespace
