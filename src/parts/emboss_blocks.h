#pragma once
// The light's pass over the bump ball's logo, inside the rows whose neighbours need no wrapping:
// shared by the portable path and the x86-64 one.
#include <cstdint>

#include "common/arithmetic.h"
#include "parts/byte_lookup.h"

constexpr int EmbossBlock = 64;

// Pixels first..first + 63, whose neighbours all lie inside the page: the addresses a block at a
// time with whole vectors, then the light fetched eight bytes to a store. The three pages are
// different. Inlined into each path, which compiles it for its own instruction set.
[[gnu::always_inline]] inline void EmbossBlocks(
    const std::uint8_t* __restrict height, const std::uint8_t* __restrict light, std::uint8_t* __restrict lit,
    int first, int last, std::uint16_t lightOffset) {
    for (int o = first; o + EmbossBlock <= last + 1; o += EmbossBlock) {
        std::uint16_t address[EmbossBlock];
        const auto base = PageIndex(lightOffset + o);
        for (int k = 0; k < EmbossBlock; ++k) {
            const auto gx = static_cast<std::uint8_t>(height[o + k - 1] - height[o + k + 1]);
            const auto gy = static_cast<std::uint8_t>(height[o + k - 256] - height[o + k + 256]);
            address[k] = PageIndex((gy << 8 | gx) + base + k);
        }
        FetchBytes(light, address, lit + o, EmbossBlock);
    }
}
