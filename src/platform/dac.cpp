/*
 * Keeps separate read and write positions over one flat component table, so reading entries back
 * never moves the place of the next write.
 */
#include "platform/dac.h"

namespace platform {

void Dac::WriteIndex(std::uint8_t index) { writePos_ = 3 * index; }

void Dac::ReadIndex(std::uint8_t index) { readPos_ = 3 * index; }

void Dac::WriteData(std::uint8_t value) {
    entries_[writePos_] = value & 0x3F;
    // Position 767, the last entry's blue, is followed by 0.
    writePos_ = (writePos_ + 1) % 768;
}

std::uint8_t Dac::ReadData() {
    std::uint8_t v = entries_[readPos_];
    readPos_ = (readPos_ + 1) % 768;
    return v;
}

Dac& TheDac() {
    static Dac dac;
    return dac;
}

}  // namespace platform
