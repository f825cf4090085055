#pragma once
// The part clock every effect runs on. Each part sets the timer to its own rate (one tick =
// 257*n / 1193182 s) and clears the clock.
#include <cstdint>

void SetTimerRate(int n);  // only the low byte counts
void ResetPartClock();
std::uint32_t PartTicks();
// The divisor the timer was last programmed with (both bytes n).
std::uint16_t TimerDivisor();
