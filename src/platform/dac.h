#pragma once
// The VGA DAC: 256 entries of red, green, blue, reached through its three ports. It keeps only the
// low six bits of every component written and reads back what it keeps.
#include <array>
#include <cstdint>

namespace platform {

class Dac {
public:
    void WriteIndex(std::uint8_t index);   // port 3C8h
    void ReadIndex(std::uint8_t index);    // port 3C7h
    void WriteData(std::uint8_t value);    // port 3C9h: red, green, blue, then the next entry
    std::uint8_t ReadData();               // port 3C9h

    std::uint8_t Component(int index, int channel) const { return entries_[3 * index + channel]; }
    const std::array<std::uint8_t, 768>& Entries() const { return entries_; }

    // Six bits widened to eight, as a monitor shows them: (c << 2) | (c >> 4).
    static std::uint8_t To8Bit(std::uint8_t c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); }

private:
    std::array<std::uint8_t, 768> entries_{};
    int writePos_ = 0;  // component position, 0..767
    int readPos_ = 0;
};

Dac& TheDac();

}  // namespace platform
