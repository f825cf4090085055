#pragma once
// Round(x) of the engine: to the nearest integer, ties to even (the default rounding mode, which
// llrint uses without the cost of saving the floating-point environment as nearbyint does).
// Values beyond 32 bits (only from input outside what the engine supports) saturate rather than
// being undefined.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine3d {

inline std::int32_t Round(long double x) {
    constexpr long long lo = std::numeric_limits<std::int32_t>::min();
    constexpr long long hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::llrint(x), lo, hi));
}

}  // namespace engine3d
