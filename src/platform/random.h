#pragma once
// The program's one uniform random generator. Seeded from the clock at start; tests and capture
// seed it themselves so a run can be repeated.
#include <cstdint>

namespace platform {

void RandSeed(std::uint64_t seed);
void Randomize();  // seed from the time of day

}  // namespace platform

// A uniform integer 0 <= r < n; Random(0) is 0.
std::uint16_t Random(std::uint16_t n);
