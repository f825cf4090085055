#pragma once
// The part clock and the end test every effect runs on. Each part sets the timer to its own rate
// (one tick = 257*n / 1193182 s) and clears the clock; every frame ends with the end test.
#include <cstdint>

void SetTimerRate(int n);  // only the low byte counts
void ResetPartClock();
std::uint32_t PartTicks();
// The divisor the timer was last programmed with (both bytes n).
std::uint16_t TimerDivisor();

// Hands the finished frame to the display; true when a key is waiting (it stays waiting). Every
// end test starts with it.
bool ShowFrameAndTestKey();

// Shows the finished frame, then: true when a key is waiting (it stays waiting), when the music has
// passed endOrder, or when there is no sound.
bool PartEndTest(std::int16_t endOrder);

// The frame loop: the body runs at least once, until the end test says stop.
template <typename Frame>
void RunFrames(std::int16_t endOrder, Frame frame) {
    do {
        frame();
    } while (!PartEndTest(endOrder));
}
