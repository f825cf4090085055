#pragma once
// The arithmetic the whole program is written in: pi in extended precision, rounding to the nearest
// integer with ties to even, floor division and non-negative remainder, and 16-bit page offsets.
#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <numbers>

inline constexpr long double Pi = std::numbers::pi_v<long double>;

// Round(x): nearest integer, ties to even (llrint in the default rounding mode, without the cost of
// saving the floating-point environment that nearbyint pays). Values beyond 32 bits, which only
// input outside what the program supports can give, saturate at the nearest 32-bit limit.
inline std::int32_t Round(long double x) {
    constexpr long long lo = std::numeric_limits<std::int32_t>::min();
    constexpr long long hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::llrint(x), lo, hi));
}

// Division rounded toward minus infinity, and the remainder that goes with it (0 <= r < |d|).
template <std::integral T>
constexpr T FloorDiv(T n, T d) {
    const T q = n / d;
    return (n % d != 0 && ((n < 0) != (d < 0))) ? static_cast<T>(q - 1) : q;
}
template <std::integral T>
constexpr T NonNegMod(T n, T d) {
    const T r = n % d;
    return r < 0 ? static_cast<T>(r + (d < 0 ? -d : d)) : r;
}

// An offset into a 65536-byte page: any integer, wrapped to 16 bits as the real-mode offset was.
template <std::integral T>
constexpr std::uint16_t PageIndex(T offset) {
    return static_cast<std::uint16_t>(offset);
}
