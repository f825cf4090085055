/*
 * Works out colours and sizes for showing the screen, as plain arithmetic with no state and no
 * drawing. All divisions round down, so a box can fall a pixel short of exact 4:3.
 */
#include "platform/presentation.h"

#include "platform/display.h"

namespace platform {

std::array<std::uint32_t, 256> DacColours(const Dac& dac) {
    std::array<std::uint32_t, 256> colours{};
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (std::uint32_t{Dac::To8Bit(dac.Component(i, 0))} << 16) |
                     (std::uint32_t{Dac::To8Bit(dac.Component(i, 1))} << 8) | Dac::To8Bit(dac.Component(i, 2));
    return colours;
}

Box FitFourByThree(int outputWidth, int outputHeight) {
    Box box{};
    // Cross-multiplying compares the shapes without fractions: 1920x1080 gives 5760 > 4320, so the
    // height rules and the box is 1440x1080 at x 240.
    if (outputWidth * 3 > outputHeight * 4) {
        box.height = outputHeight;
        box.width = outputHeight * 4 / 3;
    } else {
        box.width = outputWidth;
        box.height = outputWidth * 3 / 4;
    }
    box.x = (outputWidth - box.width) / 2;
    box.y = (outputHeight - box.height) / 2;
    return box;
}

PictureSize FramePicture(int scale) {
    if (scale <= 0) return {ScreenWidth, ScreenHeight};
    return {ScreenWidth * scale, 240 * scale};
}

int SourceRow(int row, int height) { return (2 * row + 1) * ScreenHeight / (2 * height); }

}  // namespace platform
