#pragma once
// The arithmetic the effects' formulas are written in: pi in extended precision and rounding to the
// nearest integer, ties to even.
#include <cmath>
#include <cstdint>
#include <numbers>

inline constexpr long double Pi = std::numbers::pi_v<long double>;

// rint rounds as nearbyint does in the default rounding mode, without saving the FPU state on the
// way (several hundred roundings a frame).
inline std::int32_t Round(long double x) { return static_cast<std::int32_t>(std::rint(x)); }
