#pragma once
// What the tunnel effects share: their sine terms, the brightness pulse and the wall ripple.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "common/arithmetic.h"

// Round(amplitude * sin(pi * x / divisor)) and the cosine alike, in extended precision, ties to even.
inline int RoundSin(long double amplitude, long double x, long double divisor) {
    return Round(amplitude * std::sin(Pi * x / divisor));
}
inline int RoundCos(long double amplitude, long double x, long double divisor) {
    return Round(amplitude * std::cos(Pi * x / divisor));
}

// The palette level the tunnels pulse with: 44..68, so the brightest colours wrap above 64.
std::uint16_t TunnelPulseLevel(std::int32_t t);

// WaveTable[k] := the wall ripple (signed bytes, never above 0) for the two amplitudes a1 and a2.
void MakeTunnelWave(std::uint8_t a1, std::uint8_t a2);
