#pragma once
// A frame as a picture: the 320x200 screen through the DAC, as RGB PNG, optionally scaled to 4:3.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dac.h"

namespace platform {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // rows top down, three bytes a pixel
};

// The frame's RGB pixels into image (its storage is reused): 320x200 (scale 0), or 320K x 240K at
// 4:3 with sharp pixels (scale K).
void FrameRgb(const std::uint8_t* screen, const Dac& dac, int scale, RgbImage& image);
// The image as a PNG file's bytes into png (its storage is reused); false if libpng fails.
bool EncodePng(const RgbImage& image, std::vector<std::uint8_t>& png);
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool WriteFramePng(const std::string& path, const std::uint8_t* screen, const Dac& dac, int scale = 0);

// Writes frame after frame with the same buffers; a frame that shows the same as the one before
// (same pixels, same DAC) gets the same file without being encoded again.
class FrameWriter {
public:
    bool Write(const std::string& path, const std::uint8_t* screen, const Dac& dac, int scale);

private:
    bool SameAsLast(const std::uint8_t* screen, const Dac& dac, int scale) const;

    RgbImage image_;
    std::vector<std::uint8_t> png_;
    std::vector<std::uint8_t> lastScreen_;
    Dac lastDac_;
    int lastScale_ = -1;
};

}  // namespace platform
