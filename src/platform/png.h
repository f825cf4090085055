#pragma once
// A frame as a picture: the 320x200 screen through the DAC, as RGB PNG, optionally scaled to 4:3.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dac.h"

namespace platform {

// RGB pixels of the frame, 320x200 (scale 0) or 320K x 240K at 4:3 with sharp pixels (scale K).
std::vector<std::uint8_t> FrameRgb(const std::uint8_t* screen, const Dac& dac, int scale, int& width,
                                   int& height);
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height);
bool WriteFramePng(const std::string& path, const std::uint8_t* screen, const Dac& dac, int scale = 0);

}  // namespace platform
