#pragma once
// A frame as a picture: the 320x200 screen through the DAC, as RGB PNG, optionally scaled to 4:3.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dac.h"
#include "platform/display.h"

namespace backend {

// The frame's PNG file bytes into png (its storage is reused): 320x200 (scale 0), or 320K x 240K at
// 4:3 with sharp pixels (scale K), the rows expanded through the DAC one at a time as they are
// compressed. False if libpng fails.
bool EncodeFramePng(const std::uint8_t* screen, const platform::Dac& dac, int scale, std::vector<std::uint8_t>& png);
// The bytes as a new file at path (backend/fresh_file.h); false if it cannot be made or written.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool WriteFramePng(const std::string& path, const std::uint8_t* screen, const platform::Dac& dac, int scale = 0);

}  // namespace backend
