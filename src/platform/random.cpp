#include "platform/random.h"

#include <chrono>

namespace platform {
namespace {
// xoshiro256**: small, fast, and the same stream on every machine for the same seed.
std::uint64_t gState[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 1};

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t Next() {
    const std::uint64_t result = Rotl(gState[1] * 5, 7) * 9;
    const std::uint64_t t = gState[1] << 17;
    gState[2] ^= gState[0];
    gState[3] ^= gState[1];
    gState[1] ^= gState[2];
    gState[0] ^= gState[3];
    gState[2] ^= t;
    gState[3] = Rotl(gState[3], 45);
    return result;
}

std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

void RandSeed(std::uint64_t seed) {
    for (auto& s : gState) s = SplitMix(seed);
}

void Randomize() {
    RandSeed(static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
}

}  // namespace platform

std::uint16_t Random(std::uint16_t n) {
    // Multiply-shift maps 32 random bits onto 0..n-1 without a modulo bias worth speaking of.
    return static_cast<std::uint16_t>(((platform::Next() >> 32) * n) >> 32);
}
