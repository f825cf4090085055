#pragma once
// The console font of the window's text mode, made at build time from the PSF fonts in fonts/:
// for every code-page-437 byte 16 rows of 8 pixels, the leftmost pixel in bit 7. Bytes the program
// never writes as characters (00h..1Fh, 7Fh) are blank.
#include <array>
#include <cstdint>

namespace backend {
extern const std::array<std::array<std::uint8_t, 16>, 256> ConsoleFont;
}
