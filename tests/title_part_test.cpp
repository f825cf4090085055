/*
 * Exercises the title part from its helpers up to a full run. The tests set the music position by
 * hand in a kit, and ChooseTitleLayout turns that position into the line order that
 * DrawTitleMiddleLines draws. Text is read back from the page through a coded font. Jitter and
 * shake are random, so their tests repeat many times and check ranges or sets of results.
 */
#include <set>

#include "common/arithmetic.h"
#include "gfx/partclock.h"
#include "parts/parts.h"
#include "parts/title_part.h"
#include "parts_support.h"

namespace parts_test {
namespace {

class TitleTest : public PartTest {};

TEST_F(TitleTest, DriftFollowsTheOvalPath) {
    struct Case {
        std::int32_t t;
        std::int16_t dx, dy;
    };
    // dx = round(30 sin(pi t / 60)), dy = round(30 cos(pi t / 55)).
    for (const Case& c :
         {Case{0, 0, 30}, Case{30, 30, -4}, Case{55, 8, -30}, Case{90, -30, 12}, Case{120, 0, 25}}) {
        // At t = 30 the sine peaks, so dx is 30, while cos(30 pi / 55) is about -0.142 and gives
        // dy = -4. The periods differ, 120 against 110 ticks, so at t = 120 dx is back at 0 but dy
        // is 25, not 30.
        const TextDrift drift = TitleDrift(c.t);
        EXPECT_EQ(drift.dx, c.dx) << "t = " << c.t;
        EXPECT_EQ(drift.dy, c.dy) << "t = " << c.t;
    }
}

TEST_F(TitleTest, LayoutAlternatesEveryEightRowsFromOrderOne) {
    for (int order = 1; order <= 2; ++order) {
        for (int row = 0; row < 64; ++row) {
            kit.order = static_cast<std::uint8_t>(order);
            kit.row = static_cast<std::uint8_t>(row);
            // Bit 3 of the row decides: rows 0 to 7 put HOLLOWGRIND above, rows 8 to 15 QUARZIC,
            // and so on.
            const bool swapped = (row & 8) == 0;
            EXPECT_EQ(ChooseTitleLayout(),
                      swapped ? TitleLayout::HollowgrindAbove : TitleLayout::QuarzicAbove)
                << "order " << order << " row " << row;
        }
    }
}

TEST_F(TitleTest, LayoutComparesTwoRowReadsAndAsksTheOrderOnlyWhenTheyMatch) {
    RowSequenceKit rows;
    rows.order = 3;
    parts.kit = &rows;
    Reinstall();
    struct Case {
        std::uint8_t first, second;
        TitleLayout layout;
        int queries;
    };
    // The first read loses its low 3 bits, the second its low 4 bits.
    for (const Case& c :
         {Case{16, 31, TitleLayout::HollowgrindAbove, 3}, Case{0, 15, TitleLayout::HollowgrindAbove, 3},
          Case{8, 8, TitleLayout::QuarzicAbove, 2}, Case{23, 16, TitleLayout::HollowgrindAbove, 3},
          Case{24, 16, TitleLayout::QuarzicAbove, 2}}) {
        // Two different rows stand for music that moves on between the reads. For 23 and 16 both
        // masks give 16, so the order is asked as a third query; 24 and 16 stay different and two
        // queries settle it.
        rows.rows = {c.first, c.second};
        rows.next = 0;
        rows.queries = 0;
        EXPECT_EQ(ChooseTitleLayout(), c.layout) << int(c.first) << "," << int(c.second);
        EXPECT_EQ(rows.queries, c.queries) << int(c.first) << "," << int(c.second);
    }
}

TEST_F(TitleTest, LinesReadAsTheirLayoutSays) {
    const auto font = NewCodedFont();
    const TextDrift still{0, 0};
    auto page = NewPage();
    DrawTitleFrameLines(still, *font, *page);
    EXPECT_EQ(ReadCodedLine(*page, 106, 10, 127), "INTRO");
    EXPECT_EQ(ReadCodedLine(*page, 115, 170, 127), "Q7ZK");

    page = NewPage();
    DrawTitleMiddleLines(still, TitleLayout::QuarzicAbove, *font, *page);
    EXPECT_EQ(ReadCodedLine(*page, 61, 80, 127), "  QUARZIC");
    EXPECT_EQ(ReadCodedLine(*page, 61, 100, 127), "HOLLOWGRIND");

    page = NewPage();
    DrawTitleMiddleLines(still, TitleLayout::HollowgrindAbove, *font, *page);
    EXPECT_EQ(ReadCodedLine(*page, 43, 80, 127), "HOLLOWGRIND 77");
    EXPECT_EQ(ReadCodedLine(*page, 61, 100, 127), "  QUARZIC");
}

TEST_F(TitleTest, EveryStringIsDrawnTwiceWithItsOwnJitter) {
    // Two draws of a letter land 0..2 rows apart; over many frames both copies must show apart.
    const auto font = NewCodedFont();
    int framesWithTwoCopies = 0;
    for (int frame = 0; frame < 20; ++frame) {
        auto page = NewPage();
        DrawTitleFrameLines({0, 0}, *font, *page);
        int inkInFirstGlyph = 0;
        for (int y = 11; y < 23; ++y)
            for (int x = 106; x < 124; ++x)
                inkInFirstGlyph += (*page)[PageIndex(y * 320 + x)] == 127;
        ASSERT_GE(inkInFirstGlyph, 1);
        ASSERT_LE(inkInFirstGlyph, 2);
        // One marked pixel means both copies fell on the same spot, two that they landed apart. A
        // shared jitter would keep this count at 0.
        framesWithTwoCopies += inkInFirstGlyph == 2;
    }
    EXPECT_GT(framesWithTwoCopies, 5);
}

TEST_F(TitleTest, DuringOrderZeroTheUpperLineIsAlwaysQuarzic) {
    const auto font = NewCodedFont();
    kit.order = 0;
    for (int row = 0; row < 64; ++row) {
        kit.row = static_cast<std::uint8_t>(row);
        auto page = NewPage();
        DrawTitleMiddleLines({0, 0}, ChooseTitleLayout(), *font, *page);
        EXPECT_EQ(ReadCodedLine(*page, 61, 80, 127), "  QUARZIC") << "row " << row;
    }
}

TEST_F(TitleTest, ShakenCopyMovesThePictureUpAndLeftAndLeavesTheRest) {
    auto source = NewPage();
    for (int i = 0; i < 65536; ++i) source->bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (const std::uint16_t r : {0, 2, 320, 962}) {
        auto screen = NewPage(0xEE);
        ShakenCopy(*source, *screen, r);
        EXPECT_EQ(screen->bytes[0], 0xEE) << "r = " << r;
        // With r = 962, offset 1 takes source byte 963 and the last byte copied is 63037; going
        // further would read beyond the 64000-byte frame.
        for (int i = 1; i < 64000 - r; ++i)
            ASSERT_EQ(screen->bytes[i], source->bytes[i + r]) << "r " << r << " at " << i;
        for (int i = 64000 - r; i < 65536; ++i) ASSERT_EQ(screen->bytes[i], 0xEE) << "r " << r << " at " << i;
    }
}

TEST_F(TitleTest, ShakeIsUpToThreeRowsAndTwoColumns) {
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(TitleShake());
    // The values are 320 * row + column with row 0 to 3 and column 0 to 2, twelve in all.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 320, 321, 322, 640, 641, 642, 960, 961, 962}));
}

TEST_F(TitleTest, ScreenOffsetZeroIsNeverWritten) {
    NoSound = true;
    Screen[0] = 0x5A;
    for (int call = 0; call < 20; ++call) TitlePart(1);
    EXPECT_EQ(Screen[0], 0x5A);
}

TEST_F(TitleTest, RunsUntilTheMusicEntersTheOrderAfterItsEnd) {
    // Two frames per order, the clock moving one tick per frame.
    frames.onFrame = [&](long) {
        AdvanceTicks(80, 1);
        // The order becomes 1 on frame 2 and 2 on frame 4. Order 1, the end passed in, still plays
        // in full.
        if (frames.frames % 2 == 0) ++kit.order;
    };
    TitlePart(1);
    EXPECT_EQ(frames.frames, 4);
    EXPECT_EQ(kit.order, 2);
    EXPECT_EQ(TimerDivisor(), 20560);
}

}  // namespace
}  // namespace parts_test
