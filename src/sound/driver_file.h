#pragma once
// The sound-device driver file (.MSE) of our kit. It tells the kit which device it drives, what the
// device finds when asked to detect itself, the mixing rates it takes and how it mixes.
//
// Layout, all numbers little-endian, DriverFileLength (12278) bytes in all:
//
//   offset  size  field
//        0    32  identification: "ZiNGoS sound driver" CR LF 1Ah, zero-padded
//       32     1  format major version (1; another major version is a foreign file)
//       33     1  format minor version (0)
//       34     2  device: 1 Gravis Ultrasound
//       36    32  device name, zero-padded
//       68     2  file length: how many bytes the driver occupies from its first byte
//       70     2  base port that detection finds
//       72     1  IRQ that detection finds
//       73     1  DMA channel that detection finds
//       74     1  number of mixing rates, 1..8
//       75     1  0
//       76    32  the mixing rates in Hz, ascending, 8000..96000, 4 bytes each; unused slots 0
//      108     2  smallest mixing buffer in frames, a power of two 64..16384
//      110     2  largest mixing buffer in frames, a power of two, not below the smallest
//      112     1  interpolation taps: 1 none, 2 linear, 4 cubic, 8 windowed sinc
//      113     1  stereo separation in percent, 0..200
//      114     1  volume ramping strength, 0..10
//      115     1  0
//      116     4  master gain in millibel, signed, -2400..2400
//      120     …  zeros
//   length-4   4  CRC-32 (IEEE, reflected, as zlib computes it) of all bytes before it
//
// A driver that does not start with the identification, or has another major version, is foreign
// (code 10). One that cannot be read in full, fails its CRC or holds a value out of range is
// damaged (code 11).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t DriverFileLength = 12278;
inline constexpr int DriverDeviceGravisUltrasound = 1;

struct DriverImage {
    std::uint8_t versionMajor = 1;
    std::uint8_t versionMinor = 0;
    std::uint16_t device = 0;
    std::string deviceName;
    std::uint16_t length = DriverFileLength;
    std::uint16_t detectedPort = 0;
    std::uint8_t detectedIrq = 0;
    std::uint8_t detectedDma = 0;
    std::vector<std::uint32_t> rates;
    std::uint16_t minBufferFrames = 0;
    std::uint16_t maxBufferFrames = 0;
    std::uint8_t interpolationTaps = 0;
    std::uint8_t stereoSeparation = 0;
    std::uint8_t volumeRamping = 0;
    std::int32_t masterGainMillibel = 0;
};

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

// The file image of a driver, image.length bytes.
std::vector<std::uint8_t> EncodeDriverImage(const DriverImage& image);

// DriverLoaded, DriverBadIdentification (foreign) or DriverReadFailure (short, damaged or out of
// range).
int DecodeDriverImage(std::span<const std::uint8_t> bytes, DriverImage& image);

// Reads the driver that starts at fileOffset in the named file (names match without regard to
// case): DriverLoaded, DriverBadIdentification, or DriverReadFailure when the file cannot be read.
int ReadDriverImage(const std::string& fileName, std::uint32_t fileOffset, DriverImage& image);
