// The DAC, the palette operations and the ramps.
#include <gtest/gtest.h>

#include <array>

#include "gfx/palette.h"
#include "gfx/vga.h"
#include "platform/dac.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb Entry(int index) {
    const auto& dac = platform::TheDac();
    return {dac.Component(index, 0), dac.Component(index, 1), dac.Component(index, 2)};
}

Palette Filled(std::uint8_t value) {
    Palette p;
    p.fill(value);
    return p;
}

// Every entry distinct, components 0..63.
Palette Varied() {
    Palette p;
    // The modulo keeps each component within the DAC's six bits, so a value written unscaled reads
    // back the same.
    for (int i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 64);
    return p;
}

// The DAC set to one marker colour, so that untouched entries can be told apart.
void FillDac(std::uint8_t value) { SetPaletteBrightened(Filled(value), 0, 0, 255); }

TEST(Dac, KeepsSixBitsAndReadsBackThroughItsPorts) {
    SetDacColour(5, 63, 64, 66);
    // The DAC drops the bits above the low six: 64 becomes 0 and 66 becomes 2.
    EXPECT_EQ(Entry(5), (Rgb{63, 0, 2}));
    auto& dac = platform::TheDac();
    // One index write serves three reads, which step through red, green and blue.
    dac.ReadIndex(5);
    EXPECT_EQ(dac.ReadData(), 63);
    EXPECT_EQ(dac.ReadData(), 0);
    EXPECT_EQ(dac.ReadData(), 2);
    EXPECT_EQ(platform::Dac::To8Bit(63), 255);
    // The two top bits are repeated at the bottom, so the range ends at 255: 32 gives 128 + 2 =
    // 130, and 63 gives 252 + 3.
    EXPECT_EQ(platform::Dac::To8Bit(32), 130);
}

TEST(PaletteScaled, LevelsWithoutClamp) {
    // The result is component * level / 64 rounded down. 63 at level 66 gives 64, one past the
    // DAC's range, while 45 at 44 gives 1980 / 64 = 30.
    struct Case {
        int component, level, shown;
    } cases[] = {
        {63, 0, 0},  {63, 64, 63}, {40, 64, 40},
        {63, 63, 62},  // a held level 63 darkens full intensity by one step
        {63, 66, 0},   // 64, which the DAC shows as 0
        {63, 68, 2},   // 66, shown as 2
        {45, 44, 30},  {1, 32, 0},
    };
    for (const Case& c : cases) {
        SetPaletteScaled(Filled(static_cast<std::uint8_t>(c.component)), static_cast<std::uint16_t>(c.level),
                         0, 255);
        EXPECT_EQ(Entry(0), (Rgb{c.shown, c.shown, c.shown})) << c.component << " at " << c.level;
        // Checking entry 255 as well as 0 shows that both ends of the range are included.
        EXPECT_EQ(Entry(255), (Rgb{c.shown, c.shown, c.shown})) << c.component << " at " << c.level;
    }
}

TEST(PaletteScaled, ReadBackAtLevel64IsThePaletteGiven) {
    const Palette given = Varied();
    SetPaletteScaled(given, 64, 0, 255);
    Palette read{};
    ReadPalette(read);
    EXPECT_EQ(read, given);
}

TEST(PaletteRange, OnlyFirstToLastIsWritten) {
    struct Case {
        // A first above last writes nothing. A last of 255 is the edge case for an 8-bit index,
        // which can never go past it to end a loop.
        int first, last;
    } cases[] = {{10, 9}, {200, 0}, {7, 7}, {250, 255}, {0, 255}, {0, 3}};
    const Palette given = Varied();
    for (const Case& c : cases) {
        for (int op = 0; op < 2; ++op) {
            // Refilling each time removes what the previous range wrote. No entry of Varied is
            // grey, since its components lie 7 apart modulo 64, so a written entry cannot pass for
            // the marker (50, 50, 50).
            FillDac(50);
            const auto first = static_cast<std::uint8_t>(c.first);
            const auto last = static_cast<std::uint8_t>(c.last);
            if (op == 0)
                SetPaletteScaled(given, 64, first, last);
            else
                SetPaletteBrightened(given, 0, first, last);
            for (int i = 0; i < 256; ++i) {
                const bool inRange = i >= c.first && i <= c.last;
                const Rgb expected = inRange ? Rgb{given[3 * i], given[3 * i + 1], given[3 * i + 2]}
                                             : Rgb{50, 50, 50};
                ASSERT_EQ(Entry(i), expected) << "entry " << i << " of " << c.first << ".." << c.last;
            }
        }
    }
}

TEST(PaletteBrightened, AddsAndClampsAt63) {
    struct Case {
        // 60 + 10 is held at 63. Without the clamp the DAC would keep the low six bits of 70 and
        // show a nearly black 6.
        int component, add, shown;
    } cases[] = {{0, 0, 0}, {40, 0, 40}, {20, 10, 30}, {60, 10, 63}, {0, 63, 63}, {63, 63, 63}};
    for (const Case& c : cases) {
        SetPaletteBrightened(Filled(static_cast<std::uint8_t>(c.component)), static_cast<std::int16_t>(c.add),
                             0, 255);
        EXPECT_EQ(Entry(128), (Rgb{c.shown, c.shown, c.shown})) << c.component << " + " << c.add;
    }
}

TEST(Blend, FloorsBothTermsAndLeavesTheDacAlone) {
    // The result is a * t / 64 plus b * (64 - t) / 64, each rounded down on its own. For 10 and 50
    // at 16 that is 160 / 64 = 2 plus 2400 / 64 = 37. Blending a colour with itself can therefore
    // darken it by one, as 1 and 1 at 32 show.
    struct Case {
        int a, b, t, out;
    } cases[] = {
        {40, 10, 64, 40}, {40, 10, 0, 10},
        {1, 1, 32, 0},    // each half floors to 0
        {63, 0, 32, 31},  {10, 50, 16, 2 + 37},
    };
    for (const Case& c : cases) {
        FillDac(33);
        Palette out = Filled(99);
        BlendPalettes(Filled(static_cast<std::uint8_t>(c.a)), Filled(static_cast<std::uint8_t>(c.b)), out,
                      static_cast<std::uint16_t>(c.t), 0, 255);
        EXPECT_EQ(out, Filled(static_cast<std::uint8_t>(c.out))) << c.a << "," << c.b << " at " << c.t;
        // The blend writes only to its output palette, so the DAC must still show the marker.
        EXPECT_EQ(Entry(17), (Rgb{33, 33, 33}));
    }
    Palette out = Filled(99);
    BlendPalettes(Filled(1), Filled(2), out, 32, 5, 4);
    // With first above last the output keeps its old contents; it is not cleared.
    EXPECT_EQ(out, Filled(99));
    BlendPalettes(Filled(40), Filled(40), out, 32, 255, 255);
    // Entry 255 occupies bytes 765 to 767, so byte 764, the blue of entry 254, must stay.
    EXPECT_EQ(out[764], 99);
    EXPECT_EQ(out[765], 40);
    EXPECT_EQ(out[767], 40);
    EXPECT_EQ(out[0], 99);
}

// In the samples h is i / 2 and boost is (s + h) / 2, both rounded down, except at the top, where
// h is 63. For i = 64 that is h = 32 and (45 + 32) / 2 = 38.
struct SineSample {
    int i, h, boost;
};
// i: s, h, boost = 1: 1, 0, 0; 16: 12, 8, 10; 32: 24, 16, 20; 64: 45, 32, 38; 96: 58, 48, 53;
// 112: 62, 56, 59; 127: 63, 63, 63.
constexpr SineSample SineSamples[] = {{1, 0, 0},   {16, 8, 10},  {32, 16, 20}, {64, 32, 38},
                                       {96, 48, 53}, {112, 56, 59}, {127, 63, 63}};

TEST(Ramps, SineRampsLiftTheirOwnChannel) {
    struct Ramp {
        void (*set)(std::uint8_t);
        int lifted;
    } ramps[] = {{SetRedRamp, 0}, {SetGreenRamp, 1}, {SetBlueRamp, 2}};
    for (const Ramp& ramp : ramps) {
        // The two bases together cover the palette, each ramp using its base and the 127 entries
        // after it.
        for (int base : {0, 128}) {
            FillDac(50);
            ramp.set(static_cast<std::uint8_t>(base));
            EXPECT_EQ(Entry(base), (Rgb{0, 0, 0}));
            for (const SineSample& s : SineSamples) {
                Rgb expected{s.h, s.h, s.h};
                // Only the lifted channel takes the boost; the other two stay at h. The gap closes
                // at both ends, so a ramp runs from black through its tint to white.
                expected[ramp.lifted] = s.boost;
                EXPECT_EQ(Entry(base + s.i), expected) << "channel " << ramp.lifted << " entry " << s.i;
            }
            EXPECT_EQ(Entry(base ^ 128), (Rgb{50, 50, 50}));  // the other half is left alone
        }
    }
}

TEST(Ramps, EmberRampRunsThroughOrangeToPaleBlue) {
    const struct {
        int i;
        // Blue stays 0 up to entry 64 and is i - 64 from there, so it overtakes red and green only
        // near the top: 48 against 49 and 48 at entry 112, then 63 against 53 and 55.
        Rgb rgb;
    } samples[] = {{0, {0, 0, 0}},     {32, {16, 12, 0}},   {64, {30, 22, 0}},  {80, {37, 31, 16}},
                   {96, {43, 40, 32}}, {112, {49, 48, 48}}, {127, {53, 55, 63}}};
    FillDac(50);
    SetEmberRamp(128);
    for (const auto& s : samples) EXPECT_EQ(Entry(128 + s.i), s.rgb) << "entry " << s.i;
    EXPECT_EQ(Entry(127), (Rgb{50, 50, 50}));
}

TEST(Ramps, BaseNear255WrapsAndBlacksItsBase) {
    FillDac(50);
    SetBlueRamp(0);
    // The order matters: the lower ramp written second would make entry 127 white again.
    SetBlueRamp(127);  // entries 128..254; entry 127, the white top of the lower ramp, turns black
    EXPECT_EQ(Entry(127), (Rgb{0, 0, 0}));
    EXPECT_EQ(Entry(128), (Rgb{0, 0, 0}));  // i = 1
    EXPECT_EQ(Entry(254), (Rgb{63, 63, 63}));
    EXPECT_EQ(Entry(255), (Rgb{50, 50, 50}));
    EXPECT_EQ(Entry(126), (Rgb{63, 63, 63}));  // i = 126 of the lower ramp: s = 63, h = 63

    FillDac(50);
    // Entry numbers wrap at 256, so the last step lands at 200 + 127 - 256 = 71.
    SetRedRamp(200);  // entries 201..255 and 0..71
    EXPECT_EQ(Entry(200), (Rgb{0, 0, 0}));
    EXPECT_EQ(Entry(71), (Rgb{63, 63, 63}));
    // Entry 72 keeps the marker, which shows that the wrapped ramp stops after 127 steps.
    EXPECT_EQ(Entry(72), (Rgb{50, 50, 50}));
}

}  // namespace
