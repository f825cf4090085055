#pragma once
// Figures of a render beyond its loudness: stereo width, short-term loudness over the song, the
// strength of the hit on each row, and of a sample its share of energy in the highs.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "song_render.h"

namespace song_check {

// Side against mid energy of frames [from, to), in dB; `below` > 0 measures only what lies under
// that frequency (two second-order low-passes on left and right).
double SideMidDb(const Render& render, std::size_t from, std::size_t to, double below = 0);

// K-weighted loudness (ITU-R BS.1770) of every 100 ms block of the render, in LUFS.
std::vector<double> BlockLoudness(const Render& render);

// Loudness of `blocks` consecutive 100 ms blocks from block `first` on.
double StretchLoudness(const std::vector<double>& blockLufs, std::size_t first, std::size_t blocks);

// The median of the song's 3-s short-term loudness, and how far the quietest 10-s stretch from
// frame `from` on lies below it, in LU.
struct Dip {
    double medianShortTerm;
    double deepest;
    double at;  // seconds into the song where the deepest stretch starts
};
Dip DeepestDip(const Render& render, std::size_t from);

// How strongly a row hits, measured over the 30 ms from `at`: how much the mean square in the
// 2-8 kHz band rises over the 30 ms before (onset, dB of full scale; -120 for none), and the
// K-weighted loudness of those 30 ms (LUFS).
struct Hit {
    double onsetDb;
    double loudness;
};
Hit HitAt(const Render& render, std::size_t at);

// Share of an 8-bit unsigned sample's energy above `hz`, played at `rate`.
double EnergyAbove(std::span<const std::uint8_t> sample, double rate, double hz);

}  // namespace song_check
