#pragma once
// The arithmetic the whole program is written in: pi in extended precision, rounding to the nearest
// integer with ties to even, floor division and non-negative remainder, and 16-bit page offsets.
#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

#include "common/extended.h"

inline constexpr Extended Pi = PiIn<Extended>;

// Round(x): nearest integer, ties to even. Values beyond 32 bits, which only input outside what the
// program supports can give, saturate at the nearest 32-bit limit.
template <typename Wide>
std::int32_t SaturatedInt32(Wide v) {
    return static_cast<std::int32_t>(
        std::clamp<Wide>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
#if DEMO_EXTENDED_IS_X87
// llrint in the default rounding mode, without the cost of saving the floating-point environment
// that nearbyint pays.
inline std::int32_t Round(long double x) { return SaturatedInt32<long long>(std::llrint(x)); }
#endif
inline std::int32_t Round(ExtendedSoft x) { return SaturatedInt32<std::int64_t>(x.RoundedToInteger()); }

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
