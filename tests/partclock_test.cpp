// The part clock, the timer rate and the end test that every part's frame loop runs on.
#include <vector>

#include "gfx/partclock.h"
#include "machine_fixture.h"
#include "parts/part_end.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

class PartClockTest : public MachineTest {};

TEST_F(PartClockTest, BothDivisorBytesAreTheRateNumber) {
    struct Case {
        int n;
        std::uint16_t divisor;
    } cases[] = {{10, 2570}, {80, 20560}, {40, 10280}, {90, 23130}, {0x150, 20560}, {0, 0}};
    for (const Case& c : cases) {
        SetTimerRate(c.n);
        EXPECT_EQ(TimerDivisor(), c.divisor) << c.n;
    }
}

TEST_F(PartClockTest, TicksAtTheInputClockOver257n) {
    struct Case {
        int n;
        std::int64_t nanoseconds;
        std::uint32_t ticks;  // seconds x 1193182 / (257 n), rounded down
    } cases[] = {
        {10, kSecond, 464},  {80, kSecond, 58},           {45, 2 * kSecond, 206},
        {90, 10 * kSecond, 515}, {60, 3600 * kSecond, 278563},
        {10, 2153904, 0},   {10, 2153905, 1},  // one tick is 2570 / 1193182 s = 2153904.4 ns
        {0, 10 * kSecond, 182},  // divisor 0 counts 65536, the rate of the BIOS clock
    };
    for (const Case& c : cases) {
        SetTimerRate(c.n);
        ResetPartClock();
        clock.Advance(c.nanoseconds);
        EXPECT_EQ(PartTicks(), c.ticks) << "n " << c.n << " after " << c.nanoseconds << " ns";
    }
}

TEST_F(PartClockTest, ResetClearsAndARateChangeKeepsTheCount) {
    SetTimerRate(10);
    ResetPartClock();
    clock.Advance(kSecond);
    EXPECT_EQ(PartTicks(), 464u);
    SetTimerRate(80);  // the count so far stays; from here on it runs at the new rate
    clock.Advance(kSecond);
    EXPECT_EQ(PartTicks(), 464u + 58u);
    ResetPartClock();
    EXPECT_EQ(PartTicks(), 0u);
    clock.Advance(kSecond);
    EXPECT_EQ(PartTicks(), 58u);
}

TEST_F(PartClockTest, EndsOnceTheMusicPassesEndOrder) {
    struct Case {
        std::int16_t endOrder;
        std::uint8_t order;
        bool ends;
    } cases[] = {
        {1, 0, false}, {1, 1, false}, {1, 2, true},
        {-1, 0, true},  // sign-extended: every order is past it
        {30, 255, true}, {255, 255, false}, {300, 255, false},
    };
    for (const Case& c : cases) {
        kit.order = c.order;
        EXPECT_EQ(PartEndTest(c.endOrder), c.ends) << "end order " << c.endOrder << " at " << int{c.order};
    }
}

TEST_F(PartClockTest, EndOrder1RunsThroughOrders0And1) {
    int frames = 0;
    std::vector<int> ordersSeen;
    RunFrames(1, [&] {
        kit.order = static_cast<std::uint8_t>(frames / 3);  // the music moves on every third frame
        ordersSeen.push_back(kit.order);
        ++frames;
    });
    EXPECT_EQ(ordersSeen, (std::vector<int>{0, 0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(display.Frames(), 7);  // every frame is shown before it is tested
}

TEST_F(PartClockTest, AKeyEndsThisPartAndEveryLaterOneAfterOneFrame) {
    keyboard.Type("x", 4);  // pressed during the fifth frame's test
    int first = 0;
    RunFrames(1, [&] { ++first; });
    EXPECT_EQ(first, 5);
    for (std::int16_t endOrder : {2, 5, 30}) {
        int frames = 0;
        RunFrames(endOrder, [&] { ++frames; });
        EXPECT_EQ(frames, 1);
    }
    EXPECT_EQ(platform::ReadKey(), 'x');  // tested, never read: it stayed waiting
    EXPECT_FALSE(platform::KeyPressed());
}

TEST_F(PartClockTest, NoSoundShowsOneFrameAndNeverAsksTheKit) {
    NoSound = true;
    kit.order = 0;
    int frames = 0;
    RunFrames(30, [&] { ++frames; });
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(display.Frames(), 1);
    EXPECT_EQ(kit.queries, 0);
}

TEST_F(PartClockTest, TheKeyIsTestedBeforeTheMusic) {
    keyboard.Type("k");
    EXPECT_TRUE(PartEndTest(1));
    EXPECT_EQ(kit.queries, 0);
    EXPECT_EQ(display.Frames(), 1);
}

}  // namespace
