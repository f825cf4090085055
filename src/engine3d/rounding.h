#pragma once
// Round(x) of the engine: to the nearest integer, ties to even. Values beyond 32 bits (only from
// input outside what the engine supports) saturate rather than being undefined.
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine3d {

inline std::int32_t Round(long double x) {
    constexpr long double lo = std::numeric_limits<std::int32_t>::min();
    constexpr long double hi = std::numeric_limits<std::int32_t>::max();
    const long double r = std::nearbyint(x);
    if (!(r >= lo)) return std::numeric_limits<std::int32_t>::min();
    if (r > hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

}  // namespace engine3d
