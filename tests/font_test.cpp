/*
 * Checks text drawing by planting ink in a blank font page, drawing a string into a blank
 * destination and comparing the written bytes with computed offsets. The font is read as a
 * 320-wide picture, while the destination is 320 or 256 wide depending on the routine. Characters
 * shift vertically by random jitters, so a test first replays the generator from a fixed seed to
 * learn them. The generator is shared state: it has to stand at the seed when drawing starts, or
 * the expected rows no longer match.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/font.h"
#include "common/arithmetic.h"
#include "platform/random.h"

namespace {
constexpr std::uint64_t Seed = 4711;

// The jitters DrawText will draw after RandSeed(Seed): one Random(3) per character.
std::vector<int> Jitters(std::size_t count) {
    // Seeding before the loop makes the values repeatable; seeding again after it rewinds the
    // generator, so that the next drawing call takes these same values.
    platform::RandSeed(Seed);
    std::vector<int> j;
    for (std::size_t i = 0; i < count; ++i) j.push_back(Random(3));
    platform::RandSeed(Seed);
    return j;
}

struct Written {
    int offset;
    std::uint8_t value;
};

// Scans all 65536 bytes in ascending order, so stray writes below the visible picture are found
// too. A pixel drawn in colour 0 would go unnoticed, hence the nonzero colours in the tests.
std::vector<Written> NonZero(const Page& page) {
    std::vector<Written> out;
    for (int o = 0; o < 65536; ++o)
        if (page.bytes[o] != 0) out.push_back({o, page.bytes[o]});
    return out;
}

// Both pages start blank for each test, and tests that loop over cases call SetUp again
// themselves.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        font->bytes.fill(0);
        dest->bytes.fill(0);
    }
    // Ink over the whole 32x16 window of the cell at (column, row) of the picture.
    void InkWindow(int column, int row) {
        for (int v = 0; v < 16; ++v)
            for (int u = 0; u < 32; ++u) (*font)[PageIndex((row + v) * 320 + column + u)] = 15;
    }
    std::unique_ptr<Page> font = std::make_unique<Page>();
    std::unique_ptr<Page> dest = std::make_unique<Page>();
};

// One ink pixel at window (7, 3) of the expected cell; the character must draw exactly that pixel
// at (x + 7, y + jitter + 3).
TEST_F(FontTest, EachCharacterIsCutFromItsCell) {
    struct Case {
        char c;
        int column, row;
    };
    // Cells lie 30 columns apart, ten letters to a row: 'J' is the tenth, at 9 * 30 = 270. '/'
    // comes just before '0', so its column is -30 and its ink falls at 52 * 320 - 23, which is
    // column 297 of row 51.
    const Case cases[] = {
        {'A', 0, 0},   {'J', 270, 0},  {'K', 0, 15},   {'T', 270, 15}, {'U', 0, 33},  {'Z', 150, 33},
        {'[', 180, 33}, {'0', 0, 49},  {'9', 270, 49}, {':', 300, 49}, {'/', -30, 49}, {'a', 0, 0},
        {'z', 150, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        SetUp();
        (*font)[PageIndex((c.row + 3) * 320 + c.column + 7)] = 15;
        const int jitter = Jitters(1)[0];
        DrawText(std::string(1, c.c), 100, 50, *font, *dest, 200);
        const auto written = NonZero(*dest);
        // Stops the test here when nothing was drawn, since the next lines index the first entry.
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].offset, (50 + jitter + 3) * 320 + 107);
        EXPECT_EQ(written[0].value, 200);
    }
}

TEST_F(FontTest, SpacesDrawNothingButTakeAJitterAndAnAdvance) {
    (*font)[PageIndex(1 * 320 + 5)] = 15;  // 'A' at window (5, 1)
    const auto jitters = Jitters(4);
    DrawText("   A", 10, 20, *font, *dest, 9);
    const auto written = NonZero(*dest);
    ASSERT_EQ(written.size(), 1u);
    // Each space advances 18 columns, so the pixel lands in column 10 + 54 + 5 = 69, in a row set
    // by the fourth jitter.
    EXPECT_EQ(written[0].offset, (20 + jitters[3] + 1) * 320 + 10 + 3 * 18 + 5);
    // Exactly four draws were taken.
    platform::RandSeed(Seed);
    for (int k = 0; k < 4; ++k) Random(3);
    const auto next = Random(60000);
    platform::RandSeed(Seed);
    DrawText("   A", 10, 20, *font, *dest, 9);
    EXPECT_EQ(Random(60000), next);
}

TEST_F(FontTest, EmptyStringDrawsNothingAndTakesNoDraw) {
    // With the 'A' cell inked, a glyph drawn by mistake would show.
    InkWindow(0, 0);
    platform::RandSeed(Seed);
    const auto first = Random(60000);
    platform::RandSeed(Seed);
    DrawText("", 0, 0, *font, *dest, 1);
    DrawTextSquare("", 0, 0, *font, *dest, 1);
    AddText("", 0, 0, *font, *dest);
    EXPECT_TRUE(NonZero(*dest).empty());
    EXPECT_EQ(Random(60000), first);
}

TEST_F(FontTest, LowerCaseDrawsTheUpperCaseGlyphs) {
    for (int o = 0; o < 25600; ++o) (*font)[PageIndex(o)] = static_cast<std::uint8_t>((o * 7) % 3 == 0);
    auto upper = std::make_unique<Page>();
    upper->bytes.fill(0);
    // Both drawings need the same jitters, or equal glyphs would land on different rows.
    platform::RandSeed(Seed);
    DrawText("QUARZIC 77", 3, 4, *font, *upper, 5);
    platform::RandSeed(Seed);
    DrawText("quarzic 77", 3, 4, *font, *dest, 5);
    EXPECT_EQ(upper->bytes, dest->bytes);
}

// The bounding box of what a fully inked window leaves, for positions at and beyond the edges.
TEST_F(FontTest, ClipsPerPixelAndNeverTouchesTheLastRowAndColumn) {
    InkWindow(0, 0);
    struct Case {
        bool square;
        int x, y;
    };
    const Case cases[] = {
        {false, 300, 190}, {false, -10, -5}, {false, 310, -14}, {false, -40, 100},
        {true, 240, 245},  {true, -20, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.square << " " << c.x << "," << c.y);
        SetUp();
        InkWindow(0, 0);
        const int jitter = Jitters(1)[0];
        const int width = c.square ? 256 : 320;
        // Exclusive bounds: the last column that may be written is 318, or 254 in the square page.
        const int limit = c.square ? 255 : 319;
        const int rowLimit = c.square ? 255 : 199;
        if (c.square)
            DrawTextSquare("A", static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), *font, *dest, 1);
        else
            DrawText("A", static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), *font, *dest, 1);
        int count = 0;
        for (const auto& w : NonZero(*dest)) {
            const int row = w.offset / width, column = w.offset % width;
            EXPECT_LT(row, rowLimit);
            EXPECT_LT(column, limit);
            EXPECT_GE(column, c.x);
            EXPECT_GE(row, c.y + jitter);
            ++count;
        }
        // The visible part of the 32x16 window. At (300, 190) that is 319 - 300 = 19 columns by 9
        // - jitter rows; at x = -40 the difference is -8, which the clamp below turns into no
        // pixels.
        const int columns = std::min(c.x + 32, limit) - std::max(c.x, 0);
        const int rows = std::min(c.y + jitter + 16, rowLimit) - std::max(c.y + jitter, 0);
        EXPECT_EQ(count, std::max(columns, 0) * std::max(rows, 0));
    }
}

TEST_F(FontTest, AddTextBrightensAndSaturatesAt127) {
    (*font)[PageIndex(0 * 320 + 0)] = 15;
    (*font)[PageIndex(0 * 320 + 1)] = 15;
    (*font)[PageIndex(0 * 320 + 2)] = 15;
    (*font)[PageIndex(0 * 320 + 3)] = 15;
    const int jitter = Jitters(1)[0];
    const int base = (10 + jitter) * 320 + 20;
    const std::uint8_t before[] = {0, 120, 127, 250};
    // 250 + 15 wraps to 9 in eight bits before the ceiling is tested.
    const std::uint8_t after[] = {15, 127, 127, 9};
    // The ink value 15 is added to each of these: 0 gives 15, while 120 gives 135 and is held at
    // 127.
    for (int k = 0; k < 4; ++k) (*dest)[PageIndex(base + k)] = before[k];
    AddText("A", 20, 10, *font, *dest);
    for (int k = 0; k < 4; ++k) EXPECT_EQ((*dest)[PageIndex(base + k)], after[k]) << k;
}

TEST_F(FontTest, SquareDestinationIs256Wide) {
    (*font)[PageIndex(2 * 320 + 6)] = 15;
    const int jitter = Jitters(1)[0];
    DrawTextSquare("A", 38, 117, *font, *dest, 255);
    const auto written = NonZero(*dest);
    ASSERT_EQ(written.size(), 1u);
    // Only the destination stride changes to 256; the ink above was still placed with 320. The
    // column is 38 + 6 = 44.
    EXPECT_EQ(written[0].offset, (117 + jitter + 2) * 256 + 44);
    EXPECT_EQ(written[0].value, 255);
}

}  // namespace
