#pragma once
// How the machine's picture is shown, the same wherever it is shown (the window, the PNG frames, a
// browser's canvas): the DAC's colours in eight bits a component, and the 320x200 picture at 4:3,
// its pixels taller than wide as a monitor of the time showed them.
#include <array>
#include <cstdint>

#include "platform/dac.h"

namespace platform {

// The DAC's 256 entries as opaque 0xFFRRGGBB, each component widened by Dac::To8Bit.
std::array<std::uint32_t, 256> DacColours(const Dac& dac);

struct Box {
    int x, y, width, height;
};
// The largest 4:3 box inside an output of that size, centred: black bars fill the rest.
Box FitFourByThree(int outputWidth, int outputHeight);

struct PictureSize {
    int width, height;
};
// A frame in whole output pixels: 320x200 as the screen holds it (scale 0), or 320K x 240K at 4:3
// (scale K), each screen pixel K output pixels wide.
PictureSize FramePicture(int scale);
// The screen row that output row `row` of a picture `height` rows high shows: the one under the
// output row's centre.
int SourceRow(int row, int height);

}  // namespace platform
