#pragma once
// The module's instruments, synthesised: 8-bit unsigned samples, 80h silence.
#include <cstdint>
#include <vector>

#include "gdm_writer.h"

namespace instruments {

// Sample numbers as the patterns use them (from 1).
enum SampleNumber : std::uint8_t {
    Kick = 1,
    Snare,
    ClosedHat,
    OpenHat,
    Crash,
    BassSample,
    PadSample,
    Lead,
    Pluck,
};

// All samples in sample-number order.
std::vector<gdm::Sample> MakeAll();

}  // namespace instruments
