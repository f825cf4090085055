#include "gfx/partclock.h"

#include "platform/clock.h"

namespace {
constexpr std::int64_t TimerInputHz = 1193182;

// The tick count is kept as the ticks counted up to the last rate change plus the time since then
// at the current divisor (the BIOS's 65536 until a part sets its own).
std::int64_t gDivisor = 65536;
std::int64_t gSinceNs = 0;
std::uint32_t gCarriedTicks = 0;
bool gStarted = false;

std::int64_t Now() { return platform::TheClock().Nanoseconds(); }

std::uint32_t TicksSinceChange() {
    if (!gStarted) {
        gSinceNs = Now();
        gStarted = true;
    }
    const __int128 elapsed = Now() - gSinceNs;
    return static_cast<std::uint32_t>(elapsed * TimerInputHz / (gDivisor * 1000000000LL));
}
}  // namespace

void SetTimerRate(int n) {
    const std::uint32_t ticks = PartTicks();
    const std::int64_t divisor = 257 * static_cast<std::int64_t>(n & 0xFF);
    gDivisor = divisor == 0 ? 65536 : divisor;  // the timer counts a divisor of 0 as 65536
    gCarriedTicks = ticks;
    gSinceNs = Now();
}

void ResetPartClock() {
    gCarriedTicks = 0;
    gSinceNs = Now();
    gStarted = true;
}

std::uint32_t PartTicks() { return gCarriedTicks + TicksSinceChange(); }

std::uint16_t TimerDivisor() { return static_cast<std::uint16_t>(gDivisor); }
