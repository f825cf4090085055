#pragma once
// The 64-bit FNV-1a hash: small, defined byte by byte, and the same on every processor, which is
// all a comparison of frames across machines asks of it.
#include <cstddef>
#include <cstdint>

class Fnv1a {
public:
    void Add(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) hash_ = (hash_ ^ bytes[i]) * Prime;
    }
    std::uint64_t Value() const { return hash_; }

private:
    static constexpr std::uint64_t Prime = 0x100000001B3;
    std::uint64_t hash_ = 0xCBF29CE484222325;
};
