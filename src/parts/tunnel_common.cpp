#include "parts/tunnel_common.h"

#include <array>

#include "parts/shared_tables.h"

namespace {
// The three sine terms of the ripple depend on k alone; only their amplitudes move with the clock.
struct RippleTerms {
    std::array<Extended, 256> cos64, sin32, sin16;
    RippleTerms() {
        for (int k = 0; k < 256; ++k) {
            cos64[k] = Cos(Pi * k / 64);
            sin32[k] = Sin(Pi * k / 32);
            sin16[k] = Sin(Pi * k / 16);
        }
    }
};
}  // namespace

std::uint16_t TunnelPulseLevel(std::int32_t t) {
    return static_cast<std::uint16_t>(56 + RoundCos(8, t, 63) + RoundSin(4, t, 32));
}

void MakeTunnelWave(std::uint8_t a1, std::uint8_t a2) {
    static const RippleTerms terms;
    for (int k = 0; k < 256; ++k) {
        const Extended wave = -Abs(a1 * terms.cos64[k] + 3) - Abs(a2 * terms.sin32[k]) - Abs(2 * terms.sin16[k]);
        WaveTable[k] = static_cast<std::uint8_t>(Round(wave));
    }
}
