/*
 * Checks how the clock and the music row drive a mirrored logo zoom over a textured tunnel.
 * LogoZoomStep turns them into a source step, ZoomLogoMirrored scales the logo into the frame with
 * that step, and DrawLogoTunnel then fills the pixels still 0, so the logo has to be drawn first.
 * The tunnel's rows are displaced through the shared WaveTable, which MakeLogoWave fills.
 * SetLogoPalette works out the flash and the pulse from PaletteBuffer and writes them to the DAC.
 * The last test runs the whole part three times in a row.
 */
#include <cstring>

#include "common/arithmetic.h"
#include "gfx/partclock.h"
#include "parts/logo_tunnel_part.h"
#include "parts/parts.h"
#include "parts/tunnel_common.h"
#include "parts_support.h"

namespace parts_test {
namespace {

class LogoTunnelTest : public PartTest {
protected:
    void SetUp() override {
        PartTest::SetUp();
        // Entry 5 becomes (5, 63, 10): one component varies, one is already at full intensity to
        // show the clamp, and one is small.
        for (int i = 0; i < 256; ++i) {
            PaletteBuffer[3 * i] = static_cast<std::uint8_t>(i % 64);
            PaletteBuffer[3 * i + 1] = 63;
            PaletteBuffer[3 * i + 2] = 10;
        }
    }

    static int Ink(const Page& page, int x, int y) { return page[PageIndex(y * 320 + x)]; }
};

TEST_F(LogoTunnelTest, PaletteFlashesWhiteThenPulses) {
    // The flash adds 63 - t to every component and clamps at 63, so at t = 0 even black turns
    // white.
    SetLogoPalette(0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(DacEntry(i), (std::array<int, 3>{63, 63, 63})) << i;

    SetLogoPalette(62);  // add 1
    EXPECT_EQ(DacEntry(5), (std::array<int, 3>{6, 63, 11}));

    SetLogoPalette(63);  // level 56 - 8 + 0 = 48
    // From t = 63 the palette is scaled by level / 64 instead, rounding down: 5 * 48 / 64 = 3, 63
    // * 48 / 64 = 47 and 10 * 48 / 64 = 7.
    EXPECT_EQ(DacEntry(5), (std::array<int, 3>{3, 47, 7}));

    SetLogoPalette(0x10000);  // the flash term is 16 bits wide: 63 - 65536 reads as 63 again
    EXPECT_EQ(DacEntry(5), (std::array<int, 3>{63, 63, 63}));
}

TEST_F(LogoTunnelTest, PulseLevelStaysBetween44And68) {
    int low = 1000, high = 0;
    // The pulse takes over at t = 63, so earlier times are left out. Both limits lie 12 from the
    // middle level 56.
    for (int t = 63; t < 20000; ++t) {
        low = std::min<int>(low, TunnelPulseLevel(t));
        high = std::max<int>(high, TunnelPulseLevel(t));
    }
    EXPECT_EQ(low, 44);
    EXPECT_EQ(high, 68);
}

TEST_F(LogoTunnelTest, ZoomStepJumpsOnEveryFourthRow) {
    struct Case {
        std::int32_t t;
        std::uint8_t row;
        std::uint16_t s;
    };
    // A row divisible by 4 gives 37 whatever the time. Other rows swing 35 either side of 100 over
    // 256 ticks: 135 at t = 64, 100 at 128 and 65 at 192. The step is in 64ths of a source pixel,
    // so a smaller one means a larger logo.
    for (const Case& c : {Case{0, 1, 100}, Case{0, 0, 37}, Case{64, 5, 135}, Case{64, 4, 37},
                          Case{192, 63, 65}, Case{192, 60, 37}, Case{128, 2, 100}}) {
        kit.row = c.row;
        EXPECT_EQ(LogoZoomStep(c.t), c.s) << "t " << c.t << " row " << int(c.row);
    }
}

TEST_F(LogoTunnelTest, ZoomStepComparesTheSecondRowReadWithTheFirst) {
    RowSequenceKit rows;
    parts.kit = &rows;
    Reinstall();
    struct Case {
        std::uint8_t first, second;
        std::uint16_t s;
    };
    // The beat holds when the second read with its two low bits cleared equals the first. 4 then 7
    // compares 4 with 4; 5 then 4 compares 4 with 5 and fails, although row 4 alone would be a
    // beat.
    for (const Case& c : {Case{4, 7, 37}, Case{5, 4, 100}, Case{8, 11, 37}, Case{7, 4, 100}}) {
        rows.rows = {c.first, c.second};
        rows.next = 0;
        EXPECT_EQ(LogoZoomStep(0), c.s) << int(c.first) << "," << int(c.second);
        // Exactly two reads are used, so a row change between them can alter the result.
        EXPECT_EQ(rows.next, 2u);
    }
}

TEST_F(LogoTunnelTest, OnTheBeatTheLogoFillsEveryRowButTheLast) {
    const auto logo = NewPage(200);
    auto frame = NewPage(0);
    ZoomLogoMirrored(*logo, *frame, 37);
    for (int y = 0; y < 199; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(Ink(*frame, x, y), 200) << x << "," << y;
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Ink(*frame, x, 199), 0) << x;
    // The upper mirror of the last source row lands past the frame, in the page tail.
    for (int o = 64000; o < 65216; ++o) ASSERT_EQ(frame->bytes[o], 0) << o;
    // The mirrored row would be row -1. Its offset -320 wraps in 16 bits to 65216, the start of
    // the last 320 bytes of the page.
    for (int o = 65216; o < 65536; ++o) ASSERT_EQ(frame->bytes[o], 200) << o;
}

TEST_F(LogoTunnelTest, OffTheBeatTheLogoCoversOnlyTheMiddle) {
    // s = 100: rows below the centre stop where yy reaches 200, columns where xx reaches 320.
    const auto logo = NewPage(200);
    auto frame = NewPage(0);
    ZoomLogoMirrored(*logo, *frame, 100);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // The source row is 100 + (j + 1) * s / 64, counting j outwards from row 99. At s =
            // 100, j = 62 gives 198 and j = 63 gives 200, so row 161 is the last; row 98 - 62 = 36
            // mirrors it. Columns likewise end at 159 + 102 = 261 and 160 - 102 = 58.
            const bool inside = y >= 36 && y <= 161 && x >= 58 && x <= 261;
            ASSERT_EQ(Ink(*frame, x, y), inside ? 200 : 0) << x << "," << y;
        }
    for (int o = 64000; o < 65536; ++o) ASSERT_EQ(frame->bytes[o], 0) << o;
}

TEST_F(LogoTunnelTest, AtUnitStepEachQuarterIsTheLogoShiftedByARowOrTwo) {
    // s = 64 samples the logo one to one: yy = 101 + j, xx = 161 + i.
    auto logo = NewPage();
    // The high byte of an unsigned product, which wraps without overflow, varies between
    // neighbouring pixels, so a shift by one row or column shows up.
    for (int i = 0; i < 65536; ++i) logo->bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    auto frame = NewPage(0);
    ZoomLogoMirrored(*logo, *frame, 64);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int expected = 0;
            if (y >= 99 && y <= 197)
                expected = x >= 160 ? Ink(*logo, x + 1, y + 2) : Ink(*logo, x - 1, y + 2);
            // The upper half reads source row 200 - yy, which is y + 1, and the left half reads
            // column 319 - xx, which is x - 1.
            if (y <= 98) expected = x >= 160 ? Ink(*logo, x + 1, y + 1) : Ink(*logo, x - 1, y + 1);
            if (x == 0 || x == 319) expected = 0;  // xx = 320 is outside
            ASSERT_EQ(Ink(*frame, x, y), expected) << x << "," << y;
        }
}

TEST_F(LogoTunnelTest, RowZeroOfTheLogoIsNeverSampled) {
    auto logo = NewPage(200);
    // The upper half reads row 200 - yy with yy below 200, so the lowest source row is 1. Row 0
    // alone is blank here, and the frame starts at 200 so that uncovered pixels pass too.
    for (int x = 0; x < 320; ++x) (*logo)[PageIndex(x)] = 0;
    for (int s = 30; s <= 135; ++s) {
        auto frame = NewPage(200);
        ZoomLogoMirrored(*logo, *frame, static_cast<std::uint16_t>(s));
        for (int o = 0; o < 64000; ++o) ASSERT_EQ(frame->bytes[o], 200) << "s " << s << " at " << o;
    }
}

TEST_F(LogoTunnelTest, WaveTableFromTheClock) {
    // t = 0: a1 = 12, a2 = 3.
    MakeLogoWave(0);
    // The table holds signed values in unsigned bytes, so they need the cast: -15 is stored as
    // 241.
    EXPECT_EQ(static_cast<std::int8_t>(WaveTable[0]), -15);
    EXPECT_EQ(static_cast<std::int8_t>(WaveTable[8]), -18);
    EXPECT_EQ(static_cast<std::int8_t>(WaveTable[16]), -14);
    EXPECT_EQ(static_cast<std::int8_t>(WaveTable[32]), -3);
    EXPECT_EQ(static_cast<std::int8_t>(WaveTable[64]), -9);
    for (int t = 0; t < 2000; t += 7) {
        MakeLogoWave(t);
        for (int k = 0; k < 256; ++k) {
            ASSERT_LE(static_cast<std::int8_t>(WaveTable[k]), 0);
            ASSERT_GE(static_cast<std::int8_t>(WaveTable[k]), -22);
        }
    }
}

TEST_F(LogoTunnelTest, TunnelFillsTheHolesFromTheTexture) {
    // Angle 40 and depth 50 everywhere; the texel value tells its row and column apart.
    auto angle = NewPage(40), depth = NewPage(50), frame = NewPage(0), tex = NewPage();
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            tex->bytes[v * 256 + u] = static_cast<std::uint8_t>(v * 16 + u % 16 + 1);
    WaveTable.fill(0);
    // Only the entry for angle plus time is set. A lookup that left out the time would read 0 and
    // miss the expected row 37.
    WaveTable[140] = 0xF0;  // -16 at angle 40 + time 100
    (*frame)[1000] = 150;
    (*frame)[63999] = 151;

    // t = 100: u = round(6 cos(100 pi / 63)) = 2, w = -33 = 223, tl = 100. Column 40 + 223 carries into
    // the row: row 50 - 16 + 2 + 1, column 7.
    DrawLogoTunnel(*angle, *depth, *tex, *frame, 100);
    const std::uint8_t expected = tex->bytes[37 * 256 + 7];
    EXPECT_EQ(frame->bytes[0], 0);
    EXPECT_EQ(frame->bytes[1000], 150);
    EXPECT_EQ(frame->bytes[63999], 151);
    // Offset 0 keeps its 0, so the fill covers offsets 1 to 63999 and skips pixels that are
    // already nonzero.
    for (int o = 1; o < 64000; ++o) {
        if (o == 1000 || o == 63999) continue;
        ASSERT_EQ(frame->bytes[o], expected) << o;
    }
    for (int o = 64000; o < 65536; ++o) ASSERT_EQ(frame->bytes[o], 0) << o;

    // t = 0: u = 6, no turn, the wave entry of angle 40 is 0: row 56, column 40.
    frame = NewPage(0);
    DrawLogoTunnel(*angle, *depth, *tex, *frame, 0);
    EXPECT_EQ(frame->bytes[500], tex->bytes[56 * 256 + 40]);
}

TEST_F(LogoTunnelTest, EachCallOpensWithItsOwnFlashAndLeavesThePaletteBufferAlone) {
    const Palette before = PaletteBuffer;
    std::vector<std::array<int, 3>> firstFrameColour;
    bool first = true;
    frames.onFrame = [&](long) {
        if (first) firstFrameColour.push_back(DacEntry(5));
        first = false;
        AdvanceTicks(40, 10);
        // The comma puts both actions under the if. Moving the order on after 20 frames ends the
        // current call, and the flag makes the next frame count as the first of the following
        // call.
        if (frames.frames % 20 == 0) ++kit.order, first = true;
    };
    kit.order = 2;
    kit.row = 1;
    LogoTunnelPart(2);
    LogoTunnelPart(3);
    LogoTunnelPart(4);
    EXPECT_EQ(frames.frames, 60);
    EXPECT_EQ(firstFrameColour, (std::vector<std::array<int, 3>>(3, {63, 63, 63})));
    // The flash and the pulse must go to the DAC only. If they were written back, the next call
    // would start from altered colours.
    EXPECT_EQ(PaletteBuffer, before);
    EXPECT_EQ(TimerDivisor(), 10280);
    EXPECT_EQ(0, std::memcmp(Screen.data(), PageD->data(), 64000));
}

}  // namespace
}  // namespace parts_test
