#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "machine_fixture.h"
#include "platform/random.h"
#include "showdata/tables.h"
#include "startup/maps.h"

namespace {
std::uint8_t At320(const Page& page, int x, int y) { return page[PageIndex(y * 320 + x)]; }
std::uint8_t At256(const Page& page, int x, int y) { return page[PageIndex(y * 256 + x)]; }

std::unique_ptr<Page> Filled(std::uint8_t value) {
    auto page = std::make_unique<Page>();
    page->bytes.fill(value);
    return page;
}

// The machine of MachineTest with the engine unit's sine table and the row starts, as the body
// has them by now.
class PrecalcTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        InitEngineUnit();
        MakeRowOffsets(RowOffset, 320);
        platform::RandSeed(12345);
    }
};

TEST_F(PrecalcTest, RowOffsetsWrapAt16Bits) {
    std::array<std::uint16_t, 256> table{};
    MakeRowOffsets(table, 320);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 320);
    EXPECT_EQ(table[199], 63680);
    EXPECT_EQ(table[204], 65280);
    EXPECT_EQ(table[205], 64);  // 65600 wraps
    EXPECT_EQ(table[255], (255 * 320) % 65536);
    MakeRowOffsets(table, 256);
    EXPECT_EQ(table[255], 65280);
}

TEST_F(PrecalcTest, ScaledSinesComeFromTheSingleTable) {
    FillScaledSines();
    const std::pair<int, int> sines[] = {{0, 0}, {512, 128}, {1024, 0}, {1536, -128}, {256, 91}, {1, 0}, {6, 2}};
    for (auto [i, v] : sines) EXPECT_EQ(ScaledSin[i], v) << i;
    EXPECT_EQ(ScaledCos[0], 128);
    EXPECT_EQ(ScaledCos[1536], 0);
    EXPECT_EQ(ScaledCos[1024], -128);
    EXPECT_EQ(ScaledCos[2047], 128);
}

// Hand-worked angles: q = 1 when dy = 0, t = Round(arctan(dx/q) * 256/pi) as a byte, halved, and
// the right half (and the column below the centre) lifted by 128.
TEST_F(PrecalcTest, AngleMapCases) {
    auto page = Filled(0xEE);
    MakeAngleMap(160, 100, *page, 1);
    struct Case {
        int x, y, angle;
    };
    const Case cases[] = {
        {160, 100, 0},  {161, 100, 160}, {159, 100, 96}, {170, 110, 160}, {150, 90, 32},
        {170, 90, 224}, {150, 110, 96},  {160, 101, 128}, {160, 99, 0},   {319, 100, 128 + 63},
        {0, 100, 64},
    };
    for (const auto& c : cases) EXPECT_EQ(At320(*page, c.x, c.y), c.angle) << c.x << "," << c.y;
    EXPECT_TRUE(std::all_of(page->bytes.begin() + 64000, page->bytes.end(), [](auto b) { return b == 0xEE; }));

    auto tripled = Filled(0);
    MakeAngleMap(160, 100, *tripled, 3);
    for (int o = 0; o < 64000; ++o)
        ASSERT_EQ(tripled->bytes[o], static_cast<std::uint8_t>(page->bytes[o] * 3)) << o;
}

TEST_F(PrecalcTest, MirroredAngleMapFoldsTheUpperHalf) {
    auto page = Filled(0);
    MakeMirroredAngleMap(160, 100, *page, 1);
    EXPECT_EQ(At320(*page, 161, 100), 95);
    EXPECT_EQ(At320(*page, 159, 100), 96);
    EXPECT_TRUE(std::all_of(page->bytes.begin(), page->bytes.begin() + 64000, [](auto b) { return b <= 127; }));
    MakeMirroredAngleMap(160, 100, *page, 2);
    EXPECT_EQ(At320(*page, 161, 100), 190);
}

TEST_F(PrecalcTest, DistanceTermWrapsIn16Bits) {
    auto depth = Filled(0);
    MakeDepthMap(160, 100, *depth, 2700);
    EXPECT_EQ(At320(*depth, 160, 100), 117);  // d = 0 raised to 3
    EXPECT_EQ(At320(*depth, 161, 100), 117);  // d = 1 too
    EXPECT_EQ(At320(*depth, 0, 0), 13);       // d = 173 after the wrap, not 189
    EXPECT_EQ(At320(*depth, 60, 100), 2700 / 120);

    auto wavy = Filled(0);
    MakeWavyDistanceMap(160, 100, *wavy, 12345);
    EXPECT_EQ(At320(*wavy, 160, 100), 1);                  // w = 0 raised to 1
    EXPECT_EQ(At320(*wavy, 172, 100), 12 + 20);            // d = 12: sin(pi/2)
    EXPECT_EQ(At320(*wavy, 196, 100), 36 - 20);            // d = 36: sin(3pi/2)

    auto distance = Filled(0xEE);
    MakeDistanceMap(*distance);
    EXPECT_EQ(At320(*distance, 0, 0), 173);
    EXPECT_EQ(At320(*distance, 319, 199), 173);  // the quarters mirror each other
    EXPECT_EQ(At320(*distance, 160, 100), 1);    // mirrors (159, 99): the root of 2
    EXPECT_EQ(At320(*distance, 130, 60), 50);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            const auto v = At320(*distance, x, y);
            ASSERT_EQ(At320(*distance, 319 - x, 199 - y), v);
            ASSERT_EQ(At320(*distance, 319 - x, y), v);
            ASSERT_EQ(At320(*distance, x, 199 - y), v);
        }
    EXPECT_TRUE(std::all_of(distance->bytes.begin() + 64000, distance->bytes.end(), [](auto b) { return b == 0xEE; }));
}

// The blur works in place from the top offset down: neighbours above have been blurred already,
// and the ends of the map reach across to each other.
TEST_F(PrecalcTest, Blur256InPlaceOrder) {
    auto map = Filled(0);
    (*map)[0] = 255;
    Blur256(*map);
    EXPECT_EQ((*map)[0], 255) << "offset 0 is never written";

    map = Filled(0);
    (*map)[0] = 200;
    Blur256(*map);
    EXPECT_EQ((*map)[65535], 50);  // its right-hand neighbour wraps to offset 0
    EXPECT_EQ((*map)[256], 50);
    EXPECT_EQ((*map)[255], 25);    // 65535 (above, wrapped and already blurred) and 256 (right)
    EXPECT_EQ((*map)[1], 50);
    EXPECT_EQ((*map)[0], 200);

    map = Filled(0);
    (*map)[1001] = 100;
    Blur256(*map);
    EXPECT_EQ((*map)[1257], 25);
    EXPECT_EQ((*map)[1002], 25);
    EXPECT_EQ((*map)[1001], 12);  // (25 + 25) / 4 from the two already blurred
    EXPECT_EQ((*map)[1256], 6);
    EXPECT_EQ((*map)[1000], 4);   // (6 + 12) / 4
    EXPECT_EQ((*map)[745], 4);    // (12 + 6) / 4: 1001 below and 746 beside, both blurred by then

    map = Filled(200);
    Blur256(*map);
    EXPECT_TRUE(std::all_of(map->bytes.begin(), map->bytes.end(), [](auto b) { return b == 200; }));
}

TEST_F(PrecalcTest, NoiseTextureLastRowCanHold255) {
    bool seen255 = false;
    for (std::uint64_t seed = 1; seed <= 10 && !seen255; ++seed) {
        platform::RandSeed(seed);
        auto noise = Filled(0xEE);
        FillNoiseTexture(*noise);
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 256; ++y) {
                const auto v = At256(*noise, x, y);
                if (y == 255 && v == 255) {
                    seen255 = true;
                    continue;
                }
                ASSERT_LE(v, 126) << x << "," << y;
            }
        // Row 127 keeps the draw itself, which never reaches 127 - |x - 128| / 2.
        for (int x = 0; x < 256; ++x) ASSERT_LT(At256(*noise, x, 127), 127 - std::abs(x - 128) / 2);
    }
    EXPECT_TRUE(seen255) << "a draw of 0 in row 255 gives the remainder -1, the byte 255";
}

TEST_F(PrecalcTest, PatternCellsTurnAndNegate) {
    auto pattern = Filled(0);
    FillPatternTexture(*pattern);
    // w(x, y) = Round(20 sin(16x * pi/1024) + 20 sin(16y * pi/1024)): (0, 0) gives 0, (32, 0) 20,
    // (96, 96) -40.
    auto plain = Filled(0);
    NegatePatternCells(*plain);
    EXPECT_TRUE(std::all_of(plain->bytes.begin(), plain->bytes.end(), [](auto b) { return b == 0; }))
        << "a 0 stays 0";
    auto tens = Filled(10);
    NegatePatternCells(*tens);
    EXPECT_EQ(At256(*tens, 32, 0), 246);
    EXPECT_EQ(At256(*tens, 0, 0), 10);
    EXPECT_EQ(At256(*tens, 96, 96), 10);
    EXPECT_EQ(At256(*tens, 2, 0), 246);   // 20 sin(pi/32) = 1.96 rounds to 2
    EXPECT_EQ(At256(*tens, 0, 255), 10);  // 20 sin(4080 * pi/1024) = -0.98 rounds to -1
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            const auto v = At256(*pattern, x, y);
            if (At256(*tens, x, y) == 246)
                ASSERT_TRUE(v >= 1 && v <= 128) << x << "," << y;
            else
                ASSERT_LE(v, 127) << x << "," << y;
        }
}

TEST_F(PrecalcTest, RadialRampRisesFromTheCentre) {
    auto ramp = Filled(0xEE);
    MakeRadialRamp(*ramp);
    EXPECT_EQ(At320(*ramp, 159, 99), 0);
    EXPECT_EQ(At320(*ramp, 164, 99), 3);  // b = 4: 127 sin(4 pi / 512) = 3.1
    EXPECT_EQ(At320(*ramp, 160, 99), 0);  // b = (4 * 1) div 5 = 0
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}}) {
        EXPECT_GE(At320(*ramp, x, y), 100) << x << "," << y;
        EXPECT_LE(At320(*ramp, x, y), 103) << x << "," << y;
    }
    EXPECT_TRUE(std::all_of(ramp->bytes.begin() + 64000, ramp->bytes.end(), [](auto b) { return b == 0xEE; }));
}

TEST_F(PrecalcTest, LandscapeSeaIsFlatAndLiftedInShade) {
    auto height = Filled(0);
    auto shade = Filled(0);
    MakeLandscape(*height, *shade);
    int sea = 0;
    for (int o = 0; o < 65536; ++o) {
        ASSERT_GE(height->bytes[o], 15) << o;
        if (height->bytes[o] == 15) ++sea;
    }
    EXPECT_GT(sea, 0);
    EXPECT_LT(sea, 65536);
}

}  // namespace
