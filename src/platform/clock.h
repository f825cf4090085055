#pragma once
// Monotonic time for the part clock. The real clock follows the machine; the virtual clock stands
// still until its owner advances it (tests, capture).
#include <cstdint>

#include "common/extended.h"

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t Nanoseconds() = 0;  // monotonic, from an arbitrary start
};

// Nanoseconds on the system's monotonic clock (steady_clock), the clock every time stamp here is on.
std::int64_t MonotonicNs();

class RealClock : public Clock {
public:
    std::int64_t Nanoseconds() override;
};

class VirtualClock : public Clock {
public:
    std::int64_t Nanoseconds() override { return now_; }
    void Advance(std::int64_t nanoseconds) { now_ += nanoseconds; }
    void AdvanceSeconds(Extended seconds) { now_ += static_cast<std::int64_t>(seconds * 1000000000); }

private:
    std::int64_t now_ = 0;
};

// The installed machine's clock (platform/machine.h).
Clock& TheClock();

}  // namespace platform
