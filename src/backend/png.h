#pragma once
// A frame as a picture: the 320x200 screen as an 8-bit palette PNG with the DAC as its palette,
// optionally scaled to 4:3.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dac.h"
#include "platform/display.h"

struct libdeflate_compressor;

namespace backend {

// Encodes frames one after another, keeping its compressor and its buffer between them; one for
// each thread that encodes.
class FramePngEncoder {
public:
    // Pictures 320x200 (scale 0), or 320K x 240K at 4:3 with sharp pixels (scale K).
    explicit FramePngEncoder(int scale);
    ~FramePngEncoder();
    FramePngEncoder(const FramePngEncoder&) = delete;
    FramePngEncoder& operator=(const FramePngEncoder&) = delete;

    // The frame's PNG file bytes into png (its storage is reused). DAC entries of the same colour
    // become one palette index, so that a fade, which gives many entries one colour, compresses as
    // a picture of fewer colours. False when there is no memory for the compressor.
    bool Encode(const std::uint8_t* screen, const platform::Dac& dac, std::vector<std::uint8_t>& png);

private:
    const int scale_;
    libdeflate_compressor* compressor_;
    std::vector<std::uint8_t> filtered_;  // the picture's rows as PNG filters them, before deflate
    std::unique_ptr<std::uint8_t[]> deflated_;
    std::size_t deflatedSize_ = 0;
};

// The bytes as a new file at path (backend/fresh_file.h); false if it cannot be made or written.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool WriteFramePng(const std::string& path, const std::uint8_t* screen, const platform::Dac& dac, int scale = 0);

}  // namespace backend
