// Pages, the screen modes and the whole-frame primitives.
#include <algorithm>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "gfx/vga.h"
#include "machine_fixture.h"

namespace {

// Pages live on the heap, each exactly one 64 KB block, so that the sanitizer build sees any byte
// a primitive touches outside its page.
std::unique_ptr<Page> NewPage(std::uint8_t fill = 0) {
    auto page = std::make_unique<Page>();
    page->bytes.fill(fill);
    return page;
}

std::unique_ptr<Page> RandomPage(unsigned seed) {
    auto page = NewPage();
    std::mt19937 gen(seed);
    for (auto& b : page->bytes) b = static_cast<std::uint8_t>(gen());
    return page;
}

std::vector<int> NonZeroOffsets(const Page& page) {
    std::vector<int> offsets;
    for (int i = 0; i < 65536; ++i)
        if (page.bytes[i] != 0) offsets.push_back(i);
    return offsets;
}

struct Point {
    int x, y;
};

struct LineCase {
    const char* name;
    Point from, to;
    std::vector<Point> pixels;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << "(" << c.from.x << "," << c.from.y << ")-(" << c.to.x << "," << c.to.y << ")";
}

class DrawLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(DrawLineTest, DrawsExactlyThesePixels) {
    const LineCase& c = GetParam();
    auto page = NewPage();
    DrawLine(static_cast<std::int16_t>(c.from.x), static_cast<std::int16_t>(c.from.y),
             static_cast<std::int16_t>(c.to.x), static_cast<std::int16_t>(c.to.y), 9, *page);
    std::vector<int> expected;
    for (Point p : c.pixels) expected.push_back(p.y * 320 + p.x);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NonZeroOffsets(*page), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DrawLineTest,
    ::testing::Values(
        LineCase{"EqualEndpoints", {7, 9}, {7, 9}, {{7, 9}}},
        LineCase{"Horizontal", {2, 3}, {7, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
        LineCase{"HorizontalLeftward", {7, 3}, {4, 3}, {{4, 3}, {5, 3}, {6, 3}, {7, 3}}},
        LineCase{"Vertical", {5, 1}, {5, 4}, {{5, 1}, {5, 2}, {5, 3}, {5, 4}}},
        LineCase{"Diagonal", {10, 10}, {13, 7}, {{10, 10}, {11, 9}, {12, 8}, {13, 7}}},
        // acc starts at 2 and a diagonal step is taken whenever it reaches 5.
        LineCase{"ShallowFivebyTwo", {0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        LineCase{"SteepTwoByFive", {0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        // The pixels are computed from the first endpoint, so the reversed line differs.
        LineCase{"ShallowForward", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        LineCase{"ShallowReversed", {4, 1}, {0, 0}, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        // Off the frame to the left: offsets 1, 0 and 65535, the last outside the frame but in the page.
        LineCase{"AcrossOffsetZero", {1, 0}, {-1, 0}, {{1, 0}, {0, 0}, {65535, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PutPixel, OffsetsWrapInsideThePage) {
    struct Case {
        int x, y, offset;
    } cases[] = {
        {320, 0, 320},      // column 0 of the next row
        {-1, 1, 319},       // column 319 of the row above
        {-1, 0, 65535},     // before the page start: its last byte
        {0, 204, 65280},    // row 204 still lies in the block
        {0, 205, 64},       // row 205 wraps to the start
        {100, -1, 65316},   // above the frame
    };
    for (const Case& c : cases) {
        auto page = NewPage();
        PutPixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), 200, *page);
        EXPECT_EQ(NonZeroOffsets(*page), std::vector<int>{c.offset}) << c.x << "," << c.y;
    }
}

// Coordinates anywhere in the 16-bit range: every byte written stays inside the 64 KB block (the
// sanitizer build checks every access against the heap block).
TEST(Primitives, NothingLandsOutsideThePage) {
    auto page = NewPage();
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> coord(-32768, 32767);
    for (int i = 0; i < 64; ++i) {
        PutPixel(static_cast<std::int16_t>(coord(gen)), static_cast<std::int16_t>(coord(gen)), 1, *page);
        DrawLine(static_cast<std::int16_t>(coord(gen)), static_cast<std::int16_t>(coord(gen)),
                 static_cast<std::int16_t>(coord(gen)), static_cast<std::int16_t>(coord(gen)), 2, *page);
    }
    const std::int16_t extremes[] = {-32768, -1, 0, 319, 320, 32767};
    for (auto x1 : extremes)
        for (auto y1 : extremes)
            for (auto x2 : extremes) DrawLine(x1, y1, x2, y1, 3, *page);
    EXPECT_FALSE(NonZeroOffsets(*page).empty());
}

TEST(Primitives, WholeFrameOperationsLeaveTheBytesAfterTheFrame) {
    auto page = RandomPage(1);
    const auto before = page->bytes;
    ClearPage(*page, 0x5A);
    EXPECT_TRUE(std::all_of(page->bytes.begin(), page->bytes.begin() + 64000,
                            [](std::uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::equal(page->bytes.begin() + 64000, page->bytes.end(), before.begin() + 64000));

    auto source = RandomPage(2);
    auto dest = RandomPage(3);
    const auto destBefore = dest->bytes;
    CopyPage(*source, *dest);
    EXPECT_TRUE(std::equal(dest->bytes.begin(), dest->bytes.begin() + 64000, source->bytes.begin()));
    EXPECT_TRUE(std::equal(dest->bytes.begin() + 64000, dest->bytes.end(), destBefore.begin() + 64000));
}

TEST(Blur, BothLeaveTheFirst321AndLast319BytesOfTheFrame) {
    auto source = RandomPage(4);
    auto dest = RandomPage(5);
    const auto destBefore = dest->bytes;
    BlurInto(*source, *dest);
    auto inPlace = RandomPage(6);
    const auto inPlaceBefore = inPlace->bytes;
    BlurInPlace(*inPlace);
    for (const auto& [after, before] : {std::pair{&dest->bytes, &destBefore},
                                       std::pair{&inPlace->bytes, &inPlaceBefore}}) {
        EXPECT_TRUE(std::equal(after->begin(), after->begin() + 321, before->begin()));
        EXPECT_TRUE(std::equal(after->begin() + 63681, after->end(), before->begin() + 63681));
    }
    // The written range begins and ends here.
    const Page& s = *source;
    EXPECT_EQ((*dest)[321], (s[320] + s[322] + s[1] + s[641]) >> 2);
    EXPECT_EQ((*dest)[63680], (s[63679] + s[63681] + s[63360] + s[64000]) >> 2);
    const auto& b = inPlaceBefore;  // the first pixel computed sees only old values
    EXPECT_EQ((*inPlace)[63680], (b[63679] + b[63681] + b[63360] + b[64000] + b[63682] + b[63678] +
                                  b[63999] + b[63361]) >> 3);
}

TEST(Blur, IntoAveragesFourNeighboursByPlainOffset) {
    // One bright byte at the end of row 1: its right neighbour is column 0 of row 2.
    auto source = NewPage();
    (*source)[639] = 200;
    auto dest = NewPage();
    BlurInto(*source, *dest);
    EXPECT_EQ(NonZeroOffsets(*dest), (std::vector<int>{638, 640, 959}));  // 319 is not written
    EXPECT_EQ((*dest)[638], 50);
    EXPECT_EQ((*dest)[640], 50);
    EXPECT_EQ((*dest)[959], 50);
}

TEST(Blur, ByteAfterTheFrameFeedsTheFirstPixel) {
    auto source = NewPage();
    (*source)[64000] = 255;
    auto dest = NewPage();
    BlurInto(*source, *dest);
    EXPECT_EQ(NonZeroOffsets(*dest), (std::vector<int>{63680}));
    EXPECT_EQ((*dest)[63680], 63);

    auto page = NewPage();
    (*page)[64000] = 255;
    BlurInPlace(*page);
    EXPECT_EQ((*page)[63680], 31);
    EXPECT_EQ((*page)[64000], 255);
}

TEST(Blur, InPlaceRunsDescendingOnNewerValues) {
    auto page = NewPage();
    (*page)[32000] = 255;
    BlurInPlace(*page);
    const Page& p = *page;
    EXPECT_EQ(p[32002], 31);
    EXPECT_EQ(p[32320], 31);
    EXPECT_EQ(p[32001], 39);
    EXPECT_EQ(p[32319], 35);
    EXPECT_EQ(p[32000], 17);  // the spike itself: the mean of neighbours already replaced
    EXPECT_EQ(p[31999], 12);
    const auto changed = NonZeroOffsets(p);
    EXPECT_EQ(changed.size(), 22u);
    EXPECT_GE(changed.front(), 31360);
    EXPECT_LE(changed.back(), 32320);
}

// The filters written out as plainly as they are defined, on random bytes: descending, the in-place
// one seeing the new values above and the old ones below.
TEST(Blur, MatchTheirDefinitionsOnRandomBytes) {
    auto source = RandomPage(8);
    auto expected = NewPage();
    auto dest = NewPage();
    const Page& s = *source;
    for (int i = 63680; i >= 321; --i)
        (*expected)[i] = static_cast<std::uint8_t>((s[i - 1] + s[i + 1] + s[i - 320] + s[i + 320]) >> 2);
    BlurInto(*source, *dest);
    EXPECT_EQ(dest->bytes, expected->bytes);

    auto page = RandomPage(9);
    *expected = *page;
    Page& e = *expected;
    for (int i = 63680; i >= 321; --i)
        e[i] = static_cast<std::uint8_t>((e[i - 1] + e[i + 1] + e[i - 320] + e[i + 320] + e[i + 2] + e[i - 2] +
                                          e[i + 319] + e[i - 319]) >> 3);
    BlurInPlace(*page);
    EXPECT_EQ(page->bytes, expected->bytes);
}

class PagesTest : public MachineTest {};

TEST_F(PagesTest, AllocatedInOrderAndFreed) {
    const int inUse = BlocksInUse();
    AllocPageD();
    AllocPageC();
    AllocPageB();
    AllocPageA();
    const std::vector<Page*> pages{PageA, PageB, PageC, PageD};
    EXPECT_EQ(BlocksInUse(), inUse + 4);
    for (Page* p : pages) ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::set<Page*>(pages.begin(), pages.end()).size(), 4u);
    FreePageD();
    FreePageC();
    FreePageB();
    FreePageA();
    EXPECT_EQ(PageA, nullptr);
    EXPECT_EQ(PageD, nullptr);
    EXPECT_EQ(BlocksInUse(), inUse);
}

// Running out is the program's one out-of-memory ending (reported as error 203 once its memory is
// given back), not a report made while no memory is left for it.
TEST_F(PagesTest, AllocationFailureIsOutOfMemory) {
    SetHeapLimitBlocks(BlocksInUse() + 3);
    AllocPageD();
    AllocPageC();
    AllocPageB();
    EXPECT_THROW(AllocPageA(), std::bad_alloc);
    EXPECT_EQ(PageA, nullptr);
    EXPECT_NE(PageB, nullptr);
    EXPECT_EQ(platform::TheConsole().Row(1), "");
}

TEST_F(PagesTest, ModeSwitches) {
    platform::WriteLn("progress");
    Screen[100] = 5;
    Screen[65535] = 5;
    SetGraphicsMode();
    EXPECT_EQ(display.Mode(), platform::VideoMode::Graphics);
    EXPECT_TRUE(NonZeroOffsets(Screen).empty());  // a mode set clears the display memory
    EXPECT_EQ(platform::TheConsole().Row(1), "progress");
    SetTextMode();
    EXPECT_EQ(display.Mode(), platform::VideoMode::Text);
    EXPECT_EQ(platform::TheConsole().Row(1), "");
    EXPECT_EQ(platform::WhereX(), 1);
    EXPECT_EQ(platform::WhereY(), 1);
}

}  // namespace
