#include "parts/tunnel_common.h"

#include "parts/shared_tables.h"

std::uint16_t TunnelPulseLevel(std::int32_t t) {
    return static_cast<std::uint16_t>(56 + RoundCos(8, t, 63) + RoundSin(4, t, 32));
}

void MakeTunnelWave(std::uint8_t a1, std::uint8_t a2) {
    for (int k = 0; k < 256; ++k) {
        const long double wave = -std::fabs(a1 * std::cos(Pi * k / 64) + 3) -
                                 std::fabs(a2 * std::sin(Pi * k / 32)) - std::fabs(2 * std::sin(Pi * k / 16));
        WaveTable[k] = static_cast<std::uint8_t>(static_cast<int>(std::nearbyint(wave)));
    }
}
