/*
 * Checks the credits screens in two ways: the drawing helpers one at a time against worked-out
 * values, then CreditsPart as a whole. The helpers share global state: MakeRippleTable fills the
 * WaveTable that DrawRippledLight reads, and SetCreditsPalette turns PaletteBuffer into DAC
 * colours. In the whole runs a frame hook stands in for time and music, advancing the ticks and
 * raising kit.order to end a call. CreditsClockCarry and the DAC outlive a call, so the order of
 * the calls matters there.
 */
#include "common/arithmetic.h"
#include "gfx/partclock.h"
#include "parts/credits_part.h"
#include "parts/parts.h"
#include "parts_support.h"

namespace parts_test {
namespace {

class CreditsTest : public PartTest {
protected:
    // A texture whose texel tells its place: never 0, so a black pixel means "outside".
    static std::unique_ptr<Page> NewPlaceTexture() {
        auto tex = NewPage();
        // The remainder is 0 to 254, so texels run from 1 to 255. Adding i / 256 shifts the
        // pattern by row: offset 0 gives 1 and offset 256 gives 9473 % 255 + 1 = 39.
        for (int i = 0; i < 65536; ++i)
            tex->bytes[i] = static_cast<std::uint8_t>((i * 37 + i / 256) % 255 + 1);
        return tex;
    }
};

TEST_F(CreditsTest, RippleTableFromTheBackgroundClock) {
    struct Case {
        std::uint32_t T;
        int k;
        std::uint8_t value;
    };
    // phase = 255 - T/4; value = round(cos(pi (phase + k) / 16) * (k / 6 + 6)) + 32.
    for (const Case& c : {Case{0, 0, 38}, Case{0, 1, 38}, Case{0, 17, 23}, Case{0, 255, 77}, Case{4, 2, 38},
                          Case{1020, 8, 32}, Case{0, 8, 33}, Case{1024, 17, 23}}) {
        // For T 0 and k 17 the angle is 272 pi / 16 = 17 pi, so the cosine is -1; 17 / 6 + 6 =
        // 8.83 rounds to 9, and 32 - 9 = 23. T 1024 moves the phase by 256 steps, eight whole
        // turns, and gives 23 again.
        MakeRippleTable(c.T);
        EXPECT_EQ(WaveTable[c.k], c.value) << "T " << c.T << " k " << c.k;
    }
}

TEST_F(CreditsTest, RippleValuesStayBetweenMinus16And80) {
    // The phase takes T / 4, so steps of four ticks visit 256 phases, a whole cycle.
    for (std::uint32_t T = 0; T < 1024; T += 4) {
        MakeRippleTable(T);
        for (int k = 0; k < 256; ++k) {
            // The table holds bytes, so values below zero are stored as 128 and up. The highest
            // wave, 255 / 6 + 6 = 48.5, must come out as 48 in both directions to stay within the
            // limits.
            const int v = WaveTable[k] >= 128 ? WaveTable[k] - 256 : WaveTable[k];
            ASSERT_GE(v, -16);
            ASSERT_LE(v, 80);
        }
    }
}

TEST_F(CreditsTest, LightTravelsOnACircle) {
    struct Case {
        std::uint32_t T;
        std::int16_t xo, yo;
    };
    // The centre is (-160, 100) and the radius 40; 64 ticks make a quarter turn, so 256 make a
    // full one.
    for (const Case& c :
         {Case{0, -120, 100}, Case{64, -160, 140}, Case{128, -200, 100}, Case{192, -160, 60}}) {
        const LightPosition light = CreditsLight(c.T);
        EXPECT_EQ(light.xo, c.xo) << "T " << c.T;
        EXPECT_EQ(light.yo, c.yo) << "T " << c.T;
    }
}

TEST_F(CreditsTest, BackgroundIsTheSpotSeenThroughTheBumps) {
    // Flat glass (128) with a ridge (138) in the last three columns of every row, ripple value 32:
    // u = 160 + c - 3 - 160 and v = 128 + 100 - (199 - r) where the pixel reads the flat glass; the
    // first three columns read the ridge of the row above.
    auto distance = NewPage(9), bump = NewPage(128), frame = NewPage(0xEE);
    for (int r = 0; r < 200; ++r)
        for (int c = 317; c < 320; ++c) (*bump)[PageIndex(r * 320 + c)] = 138;
    const auto tex = NewPlaceTexture();
    // Entry 9 is the one the distance page selects. With the others at 0, a lookup by any other
    // value would shift u by 32 and show up below.
    WaveTable.fill(0);
    WaveTable[9] = 32;

    DrawRippledLight(*distance, *bump, *tex, *frame, {-160, 100});

    // Drawing starts at the fifth pixel, so the first four keep the fill value.
    for (int o = 0; o < 4; ++o) EXPECT_EQ(frame->bytes[o], 0xEE) << o;
    for (int o = 4; o < 64000; ++o) {
        const int r = o / 320, c = o % 320;
        const bool ridge = c < 3;
        const int b = ridge ? 138 : 128;
        // On flat glass this comes to c - 3, which is 0 at column 3, 255 at column 258 and 256,
        // outside the texture, at column 259. v is 29 + r there and never leaves the texture.
        const int u = (32 + b) + (c - 3) - 160;
        const int v = b + 100 - (199 - r);
        const int expected = (u >= 0 && u <= 255 && v >= 0 && v <= 255) ? tex->bytes[v * 256 + u] : 0;
        ASSERT_EQ(frame->bytes[o], expected) << c << "," << r;
    }
    // Spot-check the shape: flat columns 3..258 are lit, 259 on are black.
    EXPECT_NE(frame->bytes[100 * 320 + 3], 0);
    EXPECT_NE(frame->bytes[100 * 320 + 258], 0);
    EXPECT_EQ(frame->bytes[100 * 320 + 259], 0);
    EXPECT_NE(frame->bytes[100 * 320 + 0], 0);
}

TEST_F(CreditsTest, TextureRowsOutsideTheSpotAreBlack) {
    // v = b + yo - (199 - r) runs past 255 at the bottom when the light stands low.
    auto distance = NewPage(0), bump = NewPage(200), frame = NewPage(0xEE);
    const auto tex = NewPlaceTexture();
    WaveTable.fill(0);
    DrawRippledLight(*distance, *bump, *tex, *frame, {-300, 140});
    // u = 200 + c - 3 - 300 lies in 0..255 for c in 103..318; v = 200 + 140 - 199 + r = 141 + r.
    for (int r = 0; r < 200; ++r) {
        // At column 200 u is 97, so v alone decides: row 114 gives 255, the last texture row, and
        // row 115 gives 256.
        EXPECT_EQ(frame->bytes[r * 320 + 200] != 0, r <= 114) << r;
        // Here u is 200 + 102 - 3 - 300 = -1, one texel left of the texture, so the column is
        // black on every row.
        EXPECT_EQ(frame->bytes[r * 320 + 102], 0) << r;
    }
}

TEST_F(CreditsTest, PaletteFlashesForThirtyTwoTicksThenHoldsLevel63) {
    for (int i = 0; i < 256; ++i) {
        // The three channels cover a full, a low and a zero colour, to show the upper limit, the
        // plain sum and the lower limit.
        PaletteBuffer[3 * i] = 63;
        PaletteBuffer[3 * i + 1] = 10;
        PaletteBuffer[3 * i + 2] = 0;
    }
    SetCreditsPalette(0);
    // At tick 0 even the zero channel is raised to 63, and larger sums stop at 63.
    EXPECT_EQ(DacEntry(7), (std::array<int, 3>{63, 63, 63}));
    SetCreditsPalette(31);  // add 1
    EXPECT_EQ(DacEntry(7), (std::array<int, 3>{63, 11, 1}));
    SetCreditsPalette(32);
    EXPECT_EQ(DacEntry(7), (std::array<int, 3>{62, 9, 0}));
}

TEST_F(CreditsTest, EachMemberHasHisLines) {
    struct Line {
        int x, y;
        const char* text;
    };
    struct Member {
        std::int16_t number;
        std::vector<Line> lines;
    };
    // Lower case is drawn as upper case.
    const std::vector<Member> members = {
        {1,
         {{106, 10, "GUBO77"},
          {52, 60, "  THE EVIL"},
          {52, 80, "SCUM SUCKING"},
          {61, 100, "  ZINGOS"},
          {52, 120, " BAT HACKER"}}},
        {2,
         {{106, 10, "FENQ7Z"},
          {52, 60, "THE ULTIMATE"},
          {52, 80, "ZINGOS ELITE"},
          {52, 100, " MULTIMEDIA"},
          {56, 120, "   CODER"}}},
        {3,
         {{106, 10, "MOLE77"},
          {52, 60, " THE ZINGOS"},
          {52, 80, "PCX AND MCGA"},
          {52, 100, "   MASTER"},
          {56, 120, " AI AI AI"}}},
    };
    const auto font = NewCodedFont();
    for (const Member& m : members) {
        // A new page for each member, so text left by the one before cannot satisfy the check.
        auto page = NewPage();
        DrawMemberTexts(m.number, {0, 0}, *font, *page);
        for (const Line& line : m.lines)
            EXPECT_EQ(ReadCodedLine(*page, line.x, line.y, 127), line.text) << "member " << m.number;
    }
}

TEST_F(CreditsTest, OtherMembersGetNoTextAndDrawNoRandomNumbers) {
    const auto font = NewCodedFont();
    for (const std::int16_t member : {0, 4, -1}) {
        auto page = NewPage();
        platform::RandSeed(5);
        DrawMemberTexts(member, {0, 0}, *font, *page);
        // The first number after seeding with 5 comes out the same with and without the call,
        // which proves the call took none from the generator.
        const std::uint16_t next = Random(60000);
        platform::RandSeed(5);
        EXPECT_EQ(next, Random(60000)) << member;
        for (int o = 0; o < 65536; ++o) ASSERT_EQ(page->bytes[o], 0) << member;
    }
}

TEST_F(CreditsTest, CarryIsTheCallsOwnTicksAndStartsTheNextBackground) {
    // Each frame moves the clock 3 ticks; the first call lasts 10 frames, the second 4.
    std::vector<std::uint32_t> frameTicks;
    std::array<std::uint8_t, 256> secondCallFirstRipple{};
    frames.onFrame = [&](long) {
        // The ticks are read before the hook advances them, so the ten frames of the first call
        // see 0, 3 and so on up to 27.
        frameTicks.push_back(PartTicks());
        // The count runs on across calls, so frame 11 is the first of the second call, and its
        // ripple table is copied before later frames replace it.
        if (frames.frames == 11) secondCallFirstRipple = WaveTable;
        AdvanceTicks(90, 3);
        if (frames.frames == 10 || frames.frames == 14) ++kit.order;
    };
    kit.order = 5;
    CreditsClockCarry = 0;
    CreditsPart(5, 1);
    EXPECT_EQ(frameTicks.back(), 27u);
    // The carry is the tick count seen by the last frame; the hook's final step to 30 is not in
    // it.
    EXPECT_EQ(CreditsClockCarry, 27u);

    CreditsPart(6, 2);
    EXPECT_EQ(frameTicks[10], 0u);
    EXPECT_EQ(CreditsClockCarry, 9u);  // not 27 + 9
    // The second call's own clock starts at 0, so its first ripple must be the one for the carried
    // 27 ticks alone.
    MakeRippleTable(27);
    EXPECT_EQ(secondCallFirstRipple, WaveTable);
    EXPECT_EQ(TimerDivisor(), 23130);
}

TEST_F(CreditsTest, EveryScreenShowsItsPaletteOneStepDarker) {
    // The DAC is left at level 63 of the snapshot, and the next screen snapshots the DAC again.
    for (int i = 0; i < 256; ++i) SetDacColour(static_cast<std::uint8_t>(i), 63, 32, 1);
    frames.onFrame = [&](long) {
        AdvanceTicks(90, 20);
        // Three frames see ticks 0, 20 and 40. The last is past the 32-tick flash, so each call
        // leaves the darker, settled palette in the DAC.
        if (frames.frames % 3 == 0) ++kit.order;
    };
    kit.order = 5;
    std::vector<std::array<int, 3>> shown;
    for (std::int16_t member = 1; member <= 3; ++member) {
        CreditsPart(static_cast<std::int16_t>(4 + member), member);
        shown.push_back(DacEntry(100));
    }
    // Each call starts from the colours the one before left, so the loss adds up: 63, 62, 61, 60.
    // The blue 1 reaches 0 and stays there.
    EXPECT_EQ(shown, (std::vector<std::array<int, 3>>{{62, 31, 0}, {61, 30, 0}, {60, 29, 0}}));
}

TEST_F(CreditsTest, WithoutSoundEachScreenIsOneFrameAndStillCarries) {
    // Nothing raises kit.order in this test, so each call has to end by itself after its frame.
    NoSound = true;
    CreditsPart(5, 1);
    CreditsPart(6, 2);
    CreditsPart(7, 3);
    EXPECT_EQ(frames.frames, 3);
    EXPECT_EQ(CreditsClockCarry, 0u);
    // The single frame falls on tick 0, the brightest moment of the flash, so the DAC is left
    // white and the carry is 0.
    EXPECT_EQ(DacEntry(0), (std::array<int, 3>{63, 63, 63}));
}

}  // namespace
}  // namespace parts_test
