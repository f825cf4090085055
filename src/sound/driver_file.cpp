/*
 * Turns a driver description into its file bytes and back, with a checksum over all but the last
 * four bytes. Reading goes from ReadDriverImage, which fetches the bytes, to DecodeDriverImage,
 * which checks identification, version, length and checksum before it takes the fields, and last
 * the ranges. Both directions use the same fixed offsets, so a change to the layout has to be made
 * in both.
 */
#include "sound/driver_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/little_endian.h"
#include "platform/files.h"
#include "platform/kit_results.h"

namespace {
using platform::GetLe16;
using platform::GetLe32;
using platform::PutLe16;
using platform::PutLe32;

constexpr std::size_t IdentLength = 32;
constexpr std::size_t HeaderLength = 120;
constexpr std::size_t CrcLength = 4;
constexpr std::size_t RateSlots = 8;
constexpr std::size_t NameLength = 32;
constexpr std::uint8_t FormatMajor = 1;

constexpr char IdentText[] = "ZiNGoS sound driver\r\n\x1A";

std::array<std::uint8_t, IdentLength> Ident() {
    std::array<std::uint8_t, IdentLength> id{};
    // The minus 1 leaves out the literal's closing zero; the 22 characters are followed by zeros
    // from the initializer.
    std::memcpy(id.data(), IdentText, sizeof IdentText - 1);
    return id;
}

// Subtracting 1 flips the lowest set bit and those below it, so a lone bit leaves nothing in
// common: 64 & 63 is 0, but 96 & 95 is 64. Zero needs its own test.
bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool InRange(const DriverImage& d) {
    if (d.device != DriverDeviceGravisUltrasound) return false;
    if (d.rates.empty() || d.rates.size() > RateSlots) return false;
    for (std::size_t i = 0; i < d.rates.size(); ++i) {
        if (d.rates[i] < 8000 || d.rates[i] > 96000) return false;
        // Equal neighbours fail too, so the list is strictly ascending and free of duplicates.
        if (i > 0 && d.rates[i] <= d.rates[i - 1]) return false;
    }
    if (!PowerOfTwo(d.minBufferFrames) || !PowerOfTwo(d.maxBufferFrames)) return false;
    if (d.minBufferFrames < 64 || d.maxBufferFrames > 16384 || d.minBufferFrames > d.maxBufferFrames)
        return false;
    if (d.interpolationTaps != 1 && d.interpolationTaps != 2 && d.interpolationTaps != 4 &&
        d.interpolationTaps != 8)
        return false;
    if (d.stereoSeparation > 200 || d.volumeRamping > 10) return false;
    return d.masterGainMillibel >= -2400 && d.masterGainMillibel <= 2400;
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // The subtraction makes a mask from the low bit: all ones when it is 1, zero when it is 0,
        // so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<std::uint8_t> EncodeDriverImage(const DriverImage& d) {
    // Never shorter than the header and CRC, whatever the length field says.
    std::vector<std::uint8_t> b(std::max<std::size_t>(d.length, HeaderLength + CrcLength), 0);
    const auto id = Ident();
    std::copy(id.begin(), id.end(), b.begin());
    b[32] = d.versionMajor;
    b[33] = d.versionMinor;
    PutLe16(b, 34, d.device);
    // A longer name is cut at 32 bytes and then has no closing zero.
    std::copy_n(d.deviceName.begin(), std::min(d.deviceName.size(), NameLength), b.begin() + 36);
    PutLe16(b, 68, d.length);
    PutLe16(b, 70, d.detectedPort);
    b[72] = d.detectedIrq;
    b[73] = d.detectedDma;
    b[74] = static_cast<std::uint8_t>(d.rates.size());
    for (std::size_t i = 0; i < d.rates.size() && i < RateSlots; ++i) PutLe32(b, 76 + 4 * i, d.rates[i]);
    PutLe16(b, 108, d.minBufferFrames);
    PutLe16(b, 110, d.maxBufferFrames);
    b[112] = d.interpolationTaps;
    b[113] = d.stereoSeparation;
    b[114] = d.volumeRamping;
    PutLe32(b, 116, static_cast<std::uint32_t>(d.masterGainMillibel));
    const std::size_t crcAt = b.size() - CrcLength;
    // Written last, because it covers every byte before it, the length field included.
    PutLe32(b, crcAt, Crc32(std::span(b).first(crcAt)));
    return b;
}

int DecodeDriverImage(std::span<const std::uint8_t> b, DriverImage& d) {
    const auto id = Ident();
    const std::size_t present = std::min(b.size(), IdentLength);
    // Compares just the bytes that are there, so a file cut off inside a correct identification
    // counts as damaged, not foreign; an empty one passes here and fails on the next line.
    if (!std::equal(b.begin(), b.begin() + present, id.begin())) return platform::DriverBadIdentification;
    if (b.size() <= IdentLength) return platform::DriverReadFailure;
    if (b[32] != FormatMajor) return platform::DriverBadIdentification;
    if (b.size() < HeaderLength) return platform::DriverReadFailure;

    const std::uint16_t length = GetLe16(b, 68);
    // Bytes beyond the stated length are accepted and ignored, so a driver may be followed by
    // other data. The lower bound also keeps the subtraction below from wrapping.
    if (length < HeaderLength + CrcLength || b.size() < length) return platform::DriverReadFailure;
    const std::size_t crcAt = length - CrcLength;
    if (Crc32(b.first(crcAt)) != GetLe32(b, crcAt)) return platform::DriverReadFailure;

    // Filled separately and moved to d at the end, so a failure leaves the caller's image as it
    // was.
    DriverImage read;
    read.versionMajor = b[32];
    read.versionMinor = b[33];
    read.device = GetLe16(b, 34);
    const auto* name = reinterpret_cast<const char*>(b.data() + 36);
    // The length is bounded because a name that fills all 32 bytes has no zero to stop at.
    read.deviceName.assign(name, strnlen(name, NameLength));
    read.length = length;
    read.detectedPort = GetLe16(b, 70);
    read.detectedIrq = b[72];
    read.detectedDma = b[73];
    const std::size_t rates = b[74];
    // Checked before the loop, since a ninth rate would be read from offset 108, where the buffer
    // sizes start.
    if (rates > RateSlots) return platform::DriverReadFailure;
    for (std::size_t i = 0; i < rates; ++i) read.rates.push_back(GetLe32(b, 76 + 4 * i));
    read.minBufferFrames = GetLe16(b, 108);
    read.maxBufferFrames = GetLe16(b, 110);
    read.interpolationTaps = b[112];
    read.stereoSeparation = b[113];
    read.volumeRamping = b[114];
    read.masterGainMillibel = static_cast<std::int32_t>(GetLe32(b, 116));
    if (!InRange(read)) return platform::DriverReadFailure;
    d = std::move(read);
    return 0;
}

int ReadDriverImage(const std::string& fileName, std::uint32_t fileOffset, DriverImage& image) {
    if (fileName.empty()) return platform::DriverReadFailure;
    // A driver is at most 65535 bytes long (its length field is 16-bit).
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadFileAt(platform::FindFileIgnoringCase(fileName), fileOffset, 65535, bytes)) return platform::DriverReadFailure;
    return DecodeDriverImage(bytes, image);
}
