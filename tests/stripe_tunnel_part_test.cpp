/*
 * Checks the stripe tunnel from its single formulas up to one frame of the whole part. A texel
 * carries the stripe in its high four bits and the shade in its low four, which makes it an index
 * into 16 palette groups of 16 shades. Drawing takes the texture column from the angle map and the
 * row from the depth map, shifted by the wave table and the time; the palette is a mix of two
 * colour schemes weighted by StripeBlendWeight. The routines work on shared buffers and the DAC,
 * so each test fills what it reads.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/partclock.h"
#include "parts/parts.h"
#include "parts/stripe_tunnel_part.h"
#include "parts_support.h"
#include "showdata/blocks.h"
#include "xms/xms.h"

namespace parts_test {
namespace {

class StripeTunnelTest : public PartTest {};

// The two maps the part fetches, in blocks of the test's driver; the block handles are put back.
class MapBlocks {
public:
    // Both vectors must hold at least 65536 bytes, since that much is copied whatever their size.
    // A block of 65 KB is 66560 bytes and takes it all.
    MapBlocks(const std::vector<std::uint8_t>& angles, const std::vector<std::uint8_t>& depths)
        : savedMirrored_(MirroredAngleBlock), savedDepth_(DepthMapBlock) {
        MirroredAngleBlock = AllocXms(65);
        DepthMapBlock = AllocXms(65);
        CopyToXms(angles.data(), 65536, MirroredAngleBlock, 0);
        CopyToXms(depths.data(), 65536, DepthMapBlock, 0);
    }
    // Only the handles are put back, so the object has to live until the part has fetched its
    // maps.
    ~MapBlocks() { MirroredAngleBlock = savedMirrored_, DepthMapBlock = savedDepth_; }

private:
    std::uint16_t savedMirrored_, savedDepth_;
};

// The values fit 32 + 31 * sin(2 * pi * t / 512): 63 at a quarter period, 1 at three quarters, and
// t = 640 repeats t = 128.
TEST_F(StripeTunnelTest, BlendWeightSwingsBetween1And63) {
    struct Case {
        std::int32_t t;
        std::uint16_t weight;
    };
    for (const Case& c :
         {Case{0, 32}, Case{128, 63}, Case{256, 32}, Case{384, 1}, Case{512, 32}, Case{640, 63}})
        EXPECT_EQ(StripeBlendWeight(c.t), c.weight) << "t " << c.t;
}

TEST_F(StripeTunnelTest, TextureHasStripesAndShadesAndABlackLowerHalf) {
    platform::RandSeed(9);
    MakeStripeTexture(*TextureBuffer);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            const std::uint8_t texel = TextureBuffer->bytes[i * 256 + j];
            if (i >= 128) {
                ASSERT_EQ(texel, 0) << i << "," << j;
                continue;
            }
            // The stripe is the column's own high nibble, so columns 0x30 to 0x3F share group 3.
            ASSERT_EQ(texel & 0xF0, j & 0xF0) << i << "," << j;
            // Half a sine wave over 256 rows with a peak of 17, above the largest shade 15, so
            // that the middle rows saturate.
            const int centre =
                static_cast<int>(std::nearbyint(17 * std::sin(3.14159265358979323846 * i / 255)));
            const int shade = texel & 0x0F;
            // The draw moves the shade by at most 1 either way before it is clamped. Row 0 has
            // centre 0 and allows 0 or 1; a centre of 17 gives at least 16 and so is 15.
            ASSERT_GE(shade, std::clamp(centre - 1, 0, 15)) << i << "," << j;
            ASSERT_LE(shade, std::clamp(centre + 1, 0, 15)) << i << "," << j;
        }
    // Row 127 is at the top of the sine and stays at the brightest shade whatever the draw.
    for (int j = 0; j < 256; ++j) ASSERT_EQ(TextureBuffer->bytes[127 * 256 + j] & 0x0F, 15);
}

// Replays the generator from the same seed with 65536 draws and compares the next number. Skipping
// the draw in the black rows would leave the generator at another place and change what follows.
TEST_F(StripeTunnelTest, TextureDrawsOneRandomNumberPerTexel) {
    platform::RandSeed(9);
    MakeStripeTexture(*TextureBuffer);
    const std::uint16_t after = Random(65000);
    platform::RandSeed(9);
    for (int i = 0; i < 65536; ++i) Random(3);
    EXPECT_EQ(after, Random(65000));
}

TEST_F(StripeTunnelTest, SchemesGiveSixteenShadedGroups) {
    struct Case {
        bool schemeA;
        int group;
        std::array<int, 3> base;
    };
    // Shade 8 of a group holds its base colour unchanged. Both schemes contain base (0, 63, 31), A
    // in group 15 and B in group 0.
    for (const Case& c :
         {Case{true, 15, {0, 63, 31}}, Case{true, 10, {20, 48, 59}}, Case{true, 3, {48, 27, 1}},
          Case{true, 0, {60, 18, 20}}, Case{false, 0, {0, 63, 31}}, Case{false, 7, {21, 35, 60}},
          Case{false, 12, {36, 15, 52}}, Case{false, 15, {45, 3, 37}}}) {
        if (c.schemeA)
            WriteSchemeA();
        else
            WriteSchemeB();
        EXPECT_EQ(DacEntry(16 * c.group + 8), c.base) << (c.schemeA ? "A " : "B ") << c.group;
    }
    for (const bool a : {true, false}) {
        a ? WriteSchemeA() : WriteSchemeB();
        for (int group = 0; group < 16; ++group) {
            EXPECT_EQ(DacEntry(16 * group), (std::array<int, 3>{0, 0, 0})) << group;
            EXPECT_EQ(DacEntry(16 * group + 15), (std::array<int, 3>{56, 56, 56})) << group;
        }
    }
    // The shades of base (0, 63, 31).
    WriteSchemeB();
    // Shades below 8 scale the base towards black: at 4 it is halved and cut, 63 to 31 and 31 to
    // 15.
    EXPECT_EQ(DacEntry(4), (std::array<int, 3>{0, 31, 15}));
    // Shades above 8 run towards 56 in sevenths: at 12, red is 0 + 56 * 4 / 7 = 32 and green 63 -
    // 7 * 4 / 7 = 59.
    EXPECT_EQ(DacEntry(12), (std::array<int, 3>{32, 59, 45}));
}

TEST_F(StripeTunnelTest, WaveTableFromTheClock) {
    // t = 0: a1 = 11, a2 = 4.
    MakeStripeWave(0);
    // The table holds bytes, read here as signed: -14 is stored as 0xF2.
    EXPECT_EQ(static_cast<std::int8_t>(WaveTable[0]), -14);
    EXPECT_EQ(static_cast<std::int8_t>(WaveTable[16]), -15);
    EXPECT_EQ(static_cast<std::int8_t>(WaveTable[32]), -3);
    EXPECT_EQ(static_cast<std::int8_t>(WaveTable[64]), -8);
}

TEST_F(StripeTunnelTest, TunnelPicksStripeByAngleAndShadeByRippledDepth) {
    auto angle = NewPage(0x35), depth = NewPage(10), frame = NewPage(0xEE);
    (*depth)[2000] = 2;  // wraps below 0 into the black rows
    // Neighbouring rows and columns differ, so a fetch that is off by one shows: row 2 gives 56 in
    // column 0x35, row 250 gives 48.
    for (int i = 0; i < 65536; ++i)
        TextureBuffer->bytes[i] = static_cast<std::uint8_t>(i / 256 + i % 256 + 1);
    WaveTable.fill(0);
    WaveTable[0x35] = 0xFD;  // -3 at angle 0x35 + time 0
    // t = 0: u = 5 - 10 = -5; row 10 - 3 - 5 = 2.
    DrawStripeTunnel(*angle, *depth, *TextureBuffer, *frame, 0);
    // The first pixel is not drawn and keeps the page's old byte.
    EXPECT_EQ(frame->bytes[0], 0xEE);
    // Depth 2 gives 2 - 3 - 5 = -6, which is row 250 in a byte.
    EXPECT_EQ(frame->bytes[2000], TextureBuffer->bytes[250 * 256 + 0x35]);
    for (int o = 1; o < 64000; ++o) {
        if (o == 2000) continue;
        ASSERT_EQ(frame->bytes[o], TextureBuffer->bytes[2 * 256 + 0x35]) << o;
    }
    for (int o = 64000; o < 65536; ++o) ASSERT_EQ(frame->bytes[o], 0xEE) << o;
}

TEST_F(StripeTunnelTest, EntryBuildsBothSchemesFetchesTheMapsAndShowsTheEqualMix) {
    std::vector<std::uint8_t> angles(65536), depths(65536);
    // The two periods differ and neither divides a line of 320, so swapped or shifted maps would
    // not match.
    for (int i = 0; i < 65536; ++i) {
        angles[i] = static_cast<std::uint8_t>(i % 251);
        depths[i] = static_cast<std::uint8_t>(i % 241);
    }
    const MapBlocks blocks(angles, depths);
    // A marker that shows where the copy ends: only the 64000 visible bytes of a page may change.
    PageB->bytes.fill(0x77);
    PageC->bytes.fill(0x77);

    // Without sound the part shows a single frame, at t = 0.
    NoSound = true;
    StripeTunnelPart(9);

    EXPECT_EQ(frames.frames, 1);
    EXPECT_EQ(TimerDivisor(), 11565);
    EXPECT_TRUE(std::equal(angles.begin(), angles.begin() + 64000, PageC->bytes.begin()));
    EXPECT_TRUE(std::equal(depths.begin(), depths.begin() + 64000, PageB->bytes.begin()));
    EXPECT_EQ(PageC->bytes[64000], 0x77);
    EXPECT_EQ(PageB->bytes[65535], 0x77);
    // Scheme A in PaletteBuffer, B in PaletteBufferB; t = 0 shows weight 32 at level 64.
    EXPECT_EQ(PaletteBuffer[3 * (16 * 15 + 8) + 1], 63);
    EXPECT_EQ(PaletteBufferB[3 * 8 + 1], 63);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            // Each product is divided on its own, so both lose their fraction: 63 and 63 mix to 31
            // + 31 = 62.
            const int mix = PaletteBuffer[3 * i + c] * 32 / 64 + PaletteBufferB[3 * i + c] * 32 / 64;
            ASSERT_EQ(DacEntry(i)[c], mix) << i << "," << c;
        }
    EXPECT_EQ(0, std::memcmp(Screen.data(), PageD->data(), 64000));
}

}  // namespace
}  // namespace parts_test
