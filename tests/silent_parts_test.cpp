/*
 * Runs four effect parts with sound switched off and checks that each draws a single frame, asks
 * the kit nothing and leaves the timer at its own divisor.
 */
#include <functional>

#include "gfx/partclock.h"
#include "parts/parts.h"
#include "parts_support.h"

namespace parts_test {
namespace {

class EffectsWithoutSound : public PartTest {};

TEST_F(EffectsWithoutSound, EveryCallDrawsOneFrameAtItsOwnRate) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::uint16_t divisor;
    };
    const Case cases[] = {
        {"title", [] { TitlePart(1); }, 20560},
        {"logo tunnel", [] { LogoTunnelPart(2); }, 10280},
        {"credits", [] { CreditsPart(5, 1); }, 23130},
        {"stripe tunnel", [] { StripeTunnelPart(9); }, 11565},
    };
    NoSound = true;
    kit.order = 200;  // never asked
    for (const Case& c : cases) {
        // Both counters start again for each case, so a part cannot pass on what the one before it
        // did.
        frames.frames = 0;
        kit.queries = 0;
        c.call();
        EXPECT_EQ(frames.frames, 1) << c.name;
        EXPECT_EQ(kit.queries, 0) << c.name;
        EXPECT_EQ(TimerDivisor(), c.divisor) << c.name;
    }
}

}  // namespace
}  // namespace parts_test
