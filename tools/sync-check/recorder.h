#pragma once
// Records a PulseAudio source (a sink's monitor) until told to stop, and notes on the monotonic
// clock when its first frame was captured.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_clock.h"

struct Recording {
    int rate = 0;
    std::vector<std::int16_t> samples;  // interleaved stereo
    FrameClock clock;                   // when each frame was captured (steady_clock)
};

// Reads from source (empty: the server's default) until stop turns true; false with a message when
// the server or the source cannot be had.
bool Record(const std::string& source, int rate, const std::atomic<bool>& stop, Recording& out,
            std::string& error);
