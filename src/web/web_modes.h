#pragma once
// The page's modes besides the show (?digest, ?bench, ?hold in its address): the whole show on the
// virtual clock, as demo-digest plays it.
#include <cstdint>

namespace web {
// demo-digest's lines, on standard output.
int RunDigest(std::uint64_t seed, double fps);
// Each effect's frame time (from the end of one frame to the next: the effect's own work), one line
// per effect on standard output: bench PART frames N mean MS max MS.
int RunBench(std::uint64_t seed, double fps);
// The frames the page lists (?hold=N,N,...) drawn on the canvas as the show draws them, each held
// there until the page lets it go (Module.web.release()), for a test to read.
int RunHold(std::uint64_t seed, double fps);
}  // namespace web
