// The beat flash and the rippling two-colour tunnel.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "parts/beat_flash.h"
#include "parts/parts.h"
#include "parts/wave_tunnel_part.h"
#include "parts_support.h"
#include "platform/dac.h"

namespace parts_test {
namespace {

// The table splits rows 0 to 63 into runs without gaps, so the dark stretches are checked as
// strictly as the flashes. A flash starts at 63 or 59 and loses 4 per row without having to reach
// zero: the second run goes from 63 at row 4 to 63 - 4 * 11 = 19 at row 15, and row 16 is dark at
// once.
TEST(BeatFlash, FourFlashesPerPatternEachFadingByFourPerRow) {
    struct Run {
        int first, last, level;  // level of the first row; 0 means dark throughout
    };
    const Run runs[] = {{0, 3, 0},   {4, 15, 63},  {16, 16, 0}, {17, 31, 59},
                        {32, 39, 0}, {40, 47, 63}, {48, 52, 0}, {53, 63, 59}};
    for (const Run& run : runs) {
        for (int row = run.first; row <= run.last; ++row) {
            const int expected = run.level == 0 ? 0 : run.level - 4 * (row - run.first);
            EXPECT_EQ(BeatFlashLevel(static_cast<std::uint16_t>(row)), expected) << "row " << row;
        }
    }
}

// Half the mask is taken from the low seven bits, stopping at zero, and bit 7 is kept. Texel 200
// is 128 + 72, so a mask of 30 leaves 72 - 15 = 57 and shows 185. A mask of 1 halves to nothing,
// and 255 under 255 ends at 128, the dark end of its own half, instead of slipping into the lower
// one.
TEST(WaveTunnel, MaskDarkensTheShadeAndKeepsThePaletteHalf) {
    struct Case {
        int texel, mask, shown;
    };
    const Case cases[] = {{200, 30, 185}, {10, 60, 0}, {128, 0, 128}, {255, 255, 128}, {127, 1, 127}, {90, 0, 90}};
    for (const Case& c : cases) {
        EXPECT_EQ(MaskedTexel(static_cast<std::uint8_t>(c.texel), static_cast<std::uint8_t>(c.mask)), c.shown)
            << c.texel << " under " << c.mask;
    }
}

TEST(WaveTunnel, SwingIsAByteOfTheCosine) {
    EXPECT_EQ(TunnelSwing(0), 100);
    EXPECT_EQ(TunnelSwing(510), 156);  // -100 as a byte
    EXPECT_EQ(TunnelSwing(255), 0);
}

class WaveTunnelTest : public PartTest {};

// The fill value 9 cannot come out of the shape at tick 257, which stays between 0 and 2, so a
// table that was left alone and one that was rebuilt can be told apart.
TEST_F(WaveTunnelTest, RippleWaitsForTick257) {
    WaveTable.fill(9);
    const auto before = WaveTable;
    BuildTunnelRipple(256, 100);
    EXPECT_EQ(WaveTable, before);
    // Tick 257: phase 128, amplitude 1, so the second shape |2 cos(pi w / 42.5)|.
    BuildTunnelRipple(257, 100);
    for (int k = 0; k < 256; ++k) {
        const double expected = std::nearbyint(std::abs(2 * std::cos(std::numbers::pi * (100 + k) / 42.5)));
        EXPECT_EQ(WaveTable[k], expected) << k;
    }
}

TEST_F(WaveTunnelTest, RippleShapesFollowThePhaseAndTheAmplitudeSign) {
    const double pi = std::numbers::pi;
    // One tick in each of the six cells of the shape table: phase (t div 2) mod 384, amplitude
    // Round(40 sin(pi t / 128)) positive or not.
    struct Case {
        std::int32_t t;
        int phaseBand;  // 0, 1, 2
        bool positive;
    };
    const Case cases[] = {{300, 1, true}, {400, 1, false}, {700, 2, false},
                          {544, 2, true}, {784, 0, true},  {968, 0, false}};
    // The two assertions check the table itself before the ripple is built: a tick in the wrong
    // cell would test one shape twice and leave another untested. For t = 300 the phase is 150,
    // band 1, and the amplitude is 35.
    for (const Case& c : cases) {
        const int a = static_cast<int>(std::nearbyint(40 * std::sin(pi * c.t / 128)));
        ASSERT_EQ((c.t / 2) % 384 / 128, c.phaseBand) << c.t;
        ASSERT_EQ(a > 0, c.positive) << c.t;
        const int swing = TunnelSwing(c.t);
        BuildTunnelRipple(c.t, static_cast<std::uint8_t>(swing));
        for (int k : {0, 1, 100, 255}) {
            // The sum is not wrapped at 256. The 42.5 shapes repeat every 85 steps, which does not
            // divide 256, so a wrapped index would shift them.
            const double w = swing + k;
            double depth = 0;
            switch (c.phaseBand * 2 + (c.positive ? 0 : 1)) {
                case 0: depth = 2 * a * std::cos(pi * w / 42.5); break;
                case 1: depth = a * std::cos(pi * w / 16); break;
                case 2: depth = std::abs(2 * a * std::cos(pi * w / 42.5)); break;
                case 3: depth = a * std::cos(pi * w / 32); break;
                case 4: depth = -std::abs(a * std::cos(pi * w / 32)); break;
                case 5: depth = 2 * a * std::cos(pi * w / 64); break;
            }
            // Table entries are signed depths kept in bytes. The largest size is 2 * 40 = 80, so
            // none overflows.
            EXPECT_EQ(static_cast<std::int8_t>(WaveTable[k]), static_cast<int>(std::nearbyint(depth)))
                << "t " << c.t << " k " << k;
        }
    }
}

// 200 + 100 is 300, which leaves column 44 and a carry of 1 into the row, giving row 10 + 0 + 1 =
// 11. The single 77 among fives shows whether both parts of the index are right.
TEST_F(WaveTunnelTest, ColumnCarryMovesTheSampleOneRowOn) {
    // Angle 200 everywhere with the swing of 100 passes 255: column 44 of the row after
    // distance 10 + drift 0.
    PageC->bytes.fill(200);
    PageB->bytes.fill(10);
    PageA->bytes.fill(0);
    TextureBuffer->bytes.fill(5);
    (*TextureBuffer)[11 * 256 + 44] = 77;
    WaveTable.fill(0);
    Screen.bytes.fill(3);
    DrawWaveTunnel(100, 0);
    // Drawing covers offsets 1 to 63996 only; the first byte and the last three of the 64000 keep
    // what the screen held before.
    for (int o = 1; o <= 63996; ++o) ASSERT_EQ(Screen.bytes[o], 77) << o;
    EXPECT_EQ(Screen.bytes[0], 3);
    EXPECT_EQ(Screen.bytes[63997], 3);
    EXPECT_EQ(Screen.bytes[63999], 3);
}

TEST_F(WaveTunnelTest, RippleAndDriftShiftTheRow) {
    PageC->bytes.fill(4);
    PageB->bytes.fill(20);
    PageA->bytes.fill(40);
    // Each texel holds its own row number, so the pixel shown reveals the row that was sampled,
    // less the darkening of 40 / 2 = 20.
    FillMap(*TextureBuffer, [](int, int v) { return v; });
    WaveTable.fill(0);
    WaveTable[4] = 0xFB;  // -5
    DrawWaveTunnel(0, 7);
    // Row 20 - 5 + 7 = 22, darkened by 20.
    EXPECT_EQ(Screen.bytes[1000], 2);
    // Row 150 - 5 + 7 = 152 lies in the upper palette half: 152 - 128 - 20 + 128.
    PageB->bytes.fill(150);
    DrawWaveTunnel(0, 7);
    EXPECT_EQ(Screen.bytes[1000], 132);
}

TEST_F(WaveTunnelTest, WithoutSoundOneFrameAndNoKitCall) {
    NoSound = true;
    WaveTunnelPart(23);
    EXPECT_EQ(frames.frames, 1);
    EXPECT_EQ(kit.queries, 0);
    // The palette: green ramp below, red ramp above, both halves starting black.
    const auto& dac = platform::TheDac();
    EXPECT_EQ(dac.Component(0, 1), 0);
    EXPECT_EQ(dac.Component(128, 0), 0);
    EXPECT_EQ(dac.Component(127, 1), 63);
    EXPECT_GT(dac.Component(64, 1), dac.Component(64, 0));
    EXPECT_GT(dac.Component(192, 0), dac.Component(192, 1));
    for (int o = 0; o < 64000; ++o) ASSERT_EQ(PageD->bytes[o], 0);
}

}  // namespace
}  // namespace parts_test
