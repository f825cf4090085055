// The flight over the height-map landscape.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "common/arithmetic.h"
#include "gfx/pcx.h"
#include "parts/landscape_part.h"
#include "parts/parts.h"
#include "parts_support.h"
#include "platform/dac.h"
#include "showdata/tables.h"
#include "startup/options.h"

namespace parts_test {
namespace {

TEST(LandscapeFog, TheLastStepsFadeEachPaletteHalfToItsDarkEnd) {
    struct Case {
        int colour, step, shown;
    };
    // Below 128 the shown colour is colour * f / 64, and from 128 up it is 128 + (colour - 128) *
    // f / 64, with f = 170 - step. Colour 200 at step 140 gives 128 + 72 * 30 / 64 = 161. Fading
    // each half towards its own base keeps a colour from crossing into the other half's ramp.
    const Case cases[] = {
        {100, 140, 46}, {200, 140, 161},              // f = 30
        {100, 106, 100}, {200, 106, 200},             // f = 64: no fog yet
        {100, 107, 98},  {127, 169, 1}, {200, 169, 129}, {255, 169, 129},
        {0, 150, 0},     {128, 150, 128},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LandscapeFog(static_cast<std::uint8_t>(c.colour), c.step), c.shown)
            << c.colour << " at step " << c.step;
    }
}

TEST(LandscapeMarch, TheQuotientIsTheTruncatedIntegerQuotient) {
    // Every numerator and divisor a march over the show's camera heights can produce, and the
    // extremes of any 16-bit camera height.
    for (int den = 10; den <= 94; ++den) {
        // The bounds follow from num = (map - height + 2 * (z >> 6)) * 32. The top is 32 * (255 +
        // 338), a full-height cell at the last step seen from height 0; the bottom is 32 * -135.
        // The divisor (z >> 7) + 10 ends at 94 because z reaches at most 1 + 169 * 64 = 10817.
        for (int num = -4320; num <= 18976; ++num) {
            ASSERT_EQ(MarchQuotient(num, den), num / den) << num << " / " << den;
        }
        // A camera height of -32768 gives at most 32 * (32768 + 593) = 1067552, so these values
        // enclose it. The negative ones tell truncation towards zero from rounding down.
        for (int num : {-1070000, -1069999, 1070000, 1069999}) {
            ASSERT_EQ(MarchQuotient(num, den), num / den) << num << " / " << den;
        }
    }
}

class LandscapeTest : public PartTest {
protected:
    RowSequenceKit rowKit;
    std::string savedTempDir;

    void SetUp() override {
        PartTest::SetUp();
        // The sine and column tables must be filled before a march, which reads both for its
        // direction and its depth step.
        FillScaledSines();
        FillColumnScale();
        savedTempDir = TempDir;
        // File names are appended directly to TempDir, so it needs the trailing slash. It is a
        // global, hence the saved copy that TearDown puts back.
        TempDir = std::string(DEMO_SOURCE_DIR) + "/assets/";
    }
    void TearDown() override {
        TempDir = savedTempDir;
        PartTest::TearDown();
    }
    static std::uint8_t At(const Page& page, int x, int y) { return page[PageIndex(y * 320 + x)]; }
    // Any nonzero pixel in the top left 200 by 20 counts as text, so PageD has to be cleared
    // before each draw that is judged this way.
    static bool TopLeftLit() {
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (At(*PageD, x, y) != 0) return true;
            }
        }
        return false;
    }
};

TEST_F(LandscapeTest, ColumnsAtTheSidesAdvanceMoreSlowly) {
    EXPECT_EQ(ColumnScale[159], 64);
    // The view axis is column 159, so column 0 lies 159 columns to its left and column 319 lies
    // 160 to its right. That one column more is why the two ends differ.
    EXPECT_EQ(ColumnScale[0], 48);
    EXPECT_EQ(ColumnScale[319], 47);
    for (int x = 0; x < 320; ++x) EXPECT_LE(ColumnScale[x], 64) << x;
}

TEST_F(LandscapeTest, CameraAndRollAtRestAndAQuarterTurnOn) {
    const LandscapeCamera start = LandscapeCameraAt(0);
    EXPECT_EQ(start.height, 105);
    EXPECT_EQ(start.heading, 0);
    EXPECT_EQ(start.y, 0);
    EXPECT_EQ(start.x, 4096);
    BuildColumnTilt(0);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(ColumnTilt[x], 0) << x;

    const LandscapeCamera later = LandscapeCameraAt(64);
    EXPECT_EQ(later.height, 75);
    EXPECT_EQ(later.heading, 192);
    EXPECT_EQ(later.y, 8192);
    // Map positions are 16-bit and wrap, so a negative position is compared in its unsigned form.
    EXPECT_EQ(later.x, static_cast<std::uint16_t>(-51));
    EXPECT_EQ(LandscapeCameraAt(127).x, static_cast<std::uint16_t>(-4096));
    // The heading is 3t modulo 2048: 3 * 683 = 2049 wraps to 1.
    EXPECT_EQ(LandscapeCameraAt(683).heading, 1);
    // Full roll: the tilt is (x - 159) / 8 rounded towards minus infinity.
    BuildColumnTilt(64);
    // -159 / 8 is -19.875 and becomes -20, and -1 / 8 becomes -1. Truncation would give -19 and 0,
    // leaving a flat stretch twice as wide round the axis.
    EXPECT_EQ(ColumnTilt[0], -20);
    EXPECT_EQ(ColumnTilt[158], -1);
    EXPECT_EQ(ColumnTilt[159], 0);
    EXPECT_EQ(ColumnTilt[166], 0);
    EXPECT_EQ(ColumnTilt[167], 1);
    EXPECT_EQ(ColumnTilt[319], 20);
}

TEST_F(LandscapeTest, MiddleColumnPaintsWhatRisesAboveEverythingNearer) {
    // At t = 0 the middle column steps along +y from cell (row 8, column 32): step s samples map
    // row 8 + s at depth 1 + 64 s. A bump of 113 at row 9 rises 32 rows; the flat ground at 0
    // behind it first shows above that at step 78, one row, in the colour of map row 86.
    const auto shade = [](int u, int v) { return (u + 3 * v) % 127 + 1; };
    FillMap(*PageC, shade);
    (*TextureBuffer)[9 * 256 + 32] = 113;
    BuildColumnTilt(0);
    MarchColumn(159, LandscapeCameraAt(0));
    // Steps 1 and 78 both come before the fog starts at step 107, so the map colours can be
    // compared unchanged.
    for (int y = 168; y <= 199; ++y) EXPECT_EQ(At(*PageD, 159, y), shade(32, 9)) << y;
    EXPECT_EQ(At(*PageD, 159, 167), shade(32, 86));
    EXPECT_EQ(At(*PageD, 159, 0), 0);
    for (int x : {158, 0, 319}) EXPECT_EQ(At(*PageD, x, 199), 0) << x;  // only one column drawn
}

TEST_F(LandscapeTest, ASampleThatReachesTheBottomRowFillsTheColumnToRowOne) {
    // At height 255 the first sample already gives about 480 rows or more, which is clamped to
    // 199. Nothing farther can rise above that, so the whole column keeps the first sample's
    // colour.
    TextureBuffer->bytes.fill(255);
    FillMap(*PageC, [](int u, int v) { return (u + v) % 100 + 1; });
    BuildColumnTilt(0);
    const LandscapeCamera camera = LandscapeCameraAt(0);
    for (int x = 0; x < 320; ++x) MarchColumn(x, camera);
    for (int x = 0; x < 320; ++x) {
        const std::uint8_t colour = At(*PageD, x, 199);
        ASSERT_NE(colour, 0) << x;
        for (int y = 1; y < 199; ++y) ASSERT_EQ(At(*PageD, x, y), colour) << x << "," << y;
        ASSERT_EQ(At(*PageD, x, 0), 0) << x;
    }
}

// The march as defined, one sample at a time: a step paints from the highest row so far up to its
// row (at most 199) when it rises above it.
void MarchAsDefined(int x, const LandscapeCamera& camera, Page& frame) {
    // Neighbouring columns differ by 2 units of a 2048-unit turn. The mask brings negative angles
    // back into the table: column 0 at heading 0 gives -318, which becomes 1730.
    const std::uint16_t k = static_cast<std::uint16_t>((2 * (x - 159) + camera.heading) & 2047);
    // The ray starts eight steps ahead of the camera, so the first sample lies nine steps away.
    auto px = static_cast<std::uint16_t>(camera.x + 8 * ScaledSin[k]);
    auto py = static_cast<std::uint16_t>(camera.y + 8 * ScaledCos[k]);
    int z = 1, top = 0;
    for (int s = 1; s <= 169; ++s) {
        z += ColumnScale[x];
        px = static_cast<std::uint16_t>(px + ScaledSin[k]);
        py = static_cast<std::uint16_t>(py + ScaledCos[k]);
        // Positions carry 7 fraction bits. The 16-bit range spans 512 cells, exactly two map
        // widths, so its wrap agrees with the wrap of the 256 by 256 map.
        const auto cell = static_cast<std::uint16_t>(((py >> 7) & 255) * 256 + ((px >> 7) & 255));
        const int num = ((*TextureBuffer)[cell] - camera.height + 2 * (z >> 6)) * 32;
        // The division truncates before the tilt is added, and the clamp comes last. The highest
        // row painted is therefore 199 - 198 = 1, and a negative y paints nothing.
        const int y = std::min(num / ((z >> 7) + 10) + ColumnTilt[x], 199);
        // The variable top never goes down, so a farther sample cannot overwrite what a nearer one
        // painted.
        for (; top < y; ++top) frame[PageIndex((199 - top) * 320 + x)] = LandscapeFog((*PageC)[cell], s);
    }
}

TEST_F(LandscapeTest, FramesAndColumnsMatchTheMarchAsDefinedOnRandomMaps) {
    std::mt19937 random(5);
    for (auto& b : TextureBuffer->bytes) b = static_cast<std::uint8_t>(random() % 200);
    for (auto& b : PageC->bytes) b = static_cast<std::uint8_t>(random());
    auto expected = std::make_unique<Page>();
    for (const std::int32_t t : {0, 40, 64, 300, 1111}) {
        const LandscapeCamera camera = LandscapeCameraAt(t);
        BuildColumnTilt(t);
        expected->bytes.fill(0);
        for (int x = 0; x < 320; ++x) MarchAsDefined(x, camera, *expected);
        // Rows above the highest sample are not painted by the reference, so leftovers from the
        // frame before would break the comparison.
        PageD->bytes.fill(0);
        DrawLandscape(camera);
        ASSERT_EQ(PageD->bytes, expected->bytes) << "frame at " << t;
        PageD->bytes.fill(0);
        for (int x = 0; x < 320; ++x) MarchColumn(x, camera);
        ASSERT_EQ(PageD->bytes, expected->bytes) << "columns at " << t;
    }
}

TEST_F(LandscapeTest, MachineNameOnlyWhileBothRowReadsHaveBit3Clear) {
    parts.kit = &rowKit;
    // The machine is built from parts, so a changed kit takes effect only after a reinstall.
    Reinstall();
    LoadPcx(TempDir + "font2.pcx", *PageB, false);
    for (int row = 0; row < 64; ++row) {
        rowKit.rows = {static_cast<std::uint8_t>(row)};
        PageD->bytes.fill(0);
        AddBeatText();
        // With the same row in both reads, row & ~7 equals row & ~15 just when bit 3 is clear. Row
        // 12 gives 8 against 0, so nothing is drawn.
        EXPECT_EQ(TopLeftLit(), (row & 8) == 0) << "row " << row;
    }
    struct Reads {
        std::uint8_t first, second;
        bool drawn;
    };
    // The second read with four low bits cleared against the first with three.
    const Reads reads[] = {{7, 8, true}, {15, 16, false}, {23, 24, true}, {16, 15, false}, {40, 39, false}};
    for (const Reads& r : reads) {
        rowKit.rows = {r.first, r.second};
        // Each case has to start again from the first scripted read.
        rowKit.next = 0;
        PageD->bytes.fill(0);
        AddBeatText();
        EXPECT_EQ(TopLeftLit(), r.drawn) << int{r.first} << " then " << int{r.second};
    }
}

TEST_F(LandscapeTest, WithoutSoundOneFrameAndTheGlowFontStaysInPageB) {
    NoSound = true;
    LandscapePart(16);
    EXPECT_EQ(frames.frames, 1);
    EXPECT_EQ(kit.queries, 0);
    const auto [lo, hi] = std::minmax_element(PageB->bytes.begin(), PageB->bytes.begin() + 64000);
    EXPECT_EQ(*lo, 0);
    EXPECT_GT(*hi, 60);
    EXPECT_LE(*hi, 127);
    const auto& dac = platform::TheDac();
    // A red ramp from 0 would end in white at 127, but a blue ramp based at 127 turns its own base
    // entry black.
    for (int i : {0, 127}) {
        EXPECT_EQ(dac.Component(i, 0) + dac.Component(i, 1) + dac.Component(i, 2), 0) << i;
    }
    EXPECT_GT(dac.Component(64, 0), dac.Component(64, 2));    // red below 127
    EXPECT_GT(dac.Component(192, 2), dac.Component(192, 0));  // blue above
    EXPECT_TRUE(std::equal(PageD->bytes.begin(), PageD->bytes.begin() + 64000, Screen.bytes.begin()));
}

}  // namespace
}  // namespace parts_test
