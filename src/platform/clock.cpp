#include "platform/clock.h"

#include <chrono>

namespace platform {
namespace {
Clock* gClock = nullptr;
}

std::int64_t RealClock::Nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Clock& TheClock() {
    static RealClock real;
    return gClock ? *gClock : real;
}

void SetClock(Clock* clock) { gClock = clock; }

}  // namespace platform
