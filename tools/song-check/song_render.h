#pragma once
// The music module as two players nobody here wrote render it, with the frame at which each order
// starts, so that a section's level can be measured.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace song_check {

struct Render {
    int rate = 48000;
    std::vector<float> samples;           // interleaved left, right; full scale is 1
    std::vector<std::size_t> orderStart;  // first frame of each order, then the frame count
    std::size_t clipped = 0;              // samples at or beyond full scale

    std::size_t Frames() const { return samples.size() / 2; }
};

// libopenmpt's floating-point render, unclipped: a sample at or beyond 1 would clip on output.
Render RenderWithLibopenmpt(std::span<const std::uint8_t> module, int rate = 48000);
// libxmp's 16-bit render: a sample at either end of the range is clipped.
Render RenderWithLibxmp(std::span<const std::uint8_t> module, int rate = 48000);

// Root mean square and peak of frames [from, to), in dB of full scale.
double RmsDb(const Render& render, std::size_t from, std::size_t to);
double PeakDb(const Render& render, std::size_t from, std::size_t to);

// Centre frequencies of the octave bands that OctaveBandsDb measures.
constexpr double kOctaveCentres[] = {63, 125, 250, 500, 1000, 2000, 4000, 8000};

// Level of frames [from, to) in each octave band (one band-pass filter of an octave's width per
// centre, left and right summed), in dB of full scale.
std::vector<double> OctaveBandsDb(const Render& render, std::size_t from, std::size_t to);

}  // namespace song_check
