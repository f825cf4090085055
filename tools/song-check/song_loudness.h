#pragma once
// EBU R128 loudness of a stretch of a render, as ffmpeg's ebur128 filter measures it.
#include <cstddef>
#include <filesystem>

#include "song_render.h"

namespace song_check {

struct Loudness {
    double integrated = 0;  // LUFS
    double range = 0;       // LU
    double truePeak = 0;    // dBFS, four times oversampled
};

// Frames [from, to) written as 16-bit WAV into `scratch` (removed again) and measured by ffmpeg.
// Throws std::runtime_error when ffmpeg cannot be run or its summary cannot be read.
Loudness MeasureLoudness(const Render& render, std::size_t from, std::size_t to, const std::filesystem::path& scratch);

}  // namespace song_check
