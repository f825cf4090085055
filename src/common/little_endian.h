#pragma once
// Numbers in files as x86 keeps them: least significant byte first. Header-only, so that the asset
// generators, which do without the core library, read and write them the same way.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

inline std::uint16_t GetLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t GetLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return GetLe16(bytes, at) | static_cast<std::uint32_t>(GetLe16(bytes, at + 2)) << 16;
}

inline void PutLe16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutLe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    PutLe16(bytes, at, static_cast<std::uint16_t>(value));
    PutLe16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

inline void AppendLe16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void AppendLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    AppendLe16(bytes, static_cast<std::uint16_t>(value));
    AppendLe16(bytes, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace platform
