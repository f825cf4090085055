#pragma once
// The four files the program carries in its image and writes out at start.
#include <array>
#include <cstdint>
#include <span>

namespace platform {

struct EmbeddedFile {
    const char* name;                 // bare file name written into TempDir
    std::span<const std::uint8_t> data;
};

// In the order they are written: module, driver, font picture, object. Defined in a source made at
// build time from assets/ (cmake/embed_files.cmake), as byte arrays any C++ compiler takes.
const std::array<EmbeddedFile, 4>& EmbeddedFiles();

// Looks one up by its bare name; an empty span when there is none.
std::span<const std::uint8_t> EmbeddedData(const char* name);

}  // namespace platform
