#pragma once
// What the map-lookup passes fetch texels by, on every path: the addresses of a block of pixels
// first, then its texels, eight bytes to a store.
#include <cstdint>
#include <cstring>

// Pixels are taken in blocks: the addresses of a block first, then its texels.
constexpr int LookupBlock = 128;

// out[k] = page[address[k]] for k below count (a multiple of 8), eight bytes to a store.
inline void FetchBytes(const std::uint8_t* __restrict page, const std::uint16_t* __restrict address,
                       std::uint8_t* __restrict out, int count = LookupBlock) {
    for (int k = 0; k < count; k += 8) {
        std::uint64_t eight = 0;
        for (int j = 0; j < 8; ++j) eight |= static_cast<std::uint64_t>(page[address[k + j]]) << (8 * j);
        std::memcpy(out + k, &eight, 8);
    }
}
