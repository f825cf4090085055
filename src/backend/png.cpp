#include "backend/png.h"

#include <libdeflate.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>

#include "backend/fresh_file.h"
#include "platform/presentation.h"

namespace backend {
namespace {

constexpr std::uint8_t FilterNone = 0;
constexpr std::uint8_t FilterUp = 2;  // each byte less the one above it: a repeated row is all zeros

// libdeflate's fastest level, measured on every fourth frame of the show: unscaled, it takes 2/3 of
// the time of level 2 for 2 % more bytes; on scaled pictures level 2 is 10 % faster and 12 % smaller,
// but its compressor needs 0.5 MB more, once for every thread that encodes.
constexpr int CompressionLevel = 1;

// For each DAC entry, the first entry of the same colour: the palette index its pixels get.
std::array<std::uint8_t, 256> FoldedIndices(const platform::Dac& dac) {
    constexpr int Slots = 512;
    std::array<std::int16_t, Slots> firstOf;  // an open-addressed table of the colours seen
    firstOf.fill(-1);
    std::array<std::uint8_t, 256> index{};
    const auto& e = dac.Entries();
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t colour = std::uint32_t{e[3 * i]} << 12 | std::uint32_t{e[3 * i + 1]} << 6 | e[3 * i + 2];
        std::uint32_t slot = (colour * 2654435761u) >> 23;
        for (;; slot = (slot + 1) % Slots) {
            const int first = firstOf[slot];
            if (first < 0) {
                firstOf[slot] = static_cast<std::int16_t>(i);
                index[i] = static_cast<std::uint8_t>(i);
                break;
            }
            if (e[3 * first] == e[3 * i] && e[3 * first + 1] == e[3 * i + 1] && e[3 * first + 2] == e[3 * i + 2]) {
                index[i] = static_cast<std::uint8_t>(first);
                break;
            }
        }
    }
    return index;
}

void Put32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

// A chunk whose data already stands at at + 8: its length and type before it, its CRC after it.
// Returns where the next chunk begins.
std::uint8_t* FinishChunk(std::uint8_t* at, const char* type, std::size_t length) {
    Put32(at, static_cast<std::uint32_t>(length));
    std::memcpy(at + 4, type, 4);
    Put32(at + 8 + length, static_cast<std::uint32_t>(libdeflate_crc32(0, at + 4, length + 4)));
    return at + 12 + length;
}
}  // namespace

FramePngEncoder::FramePngEncoder(int scale)
    : scale_(scale), compressor_(libdeflate_alloc_compressor(CompressionLevel)) {}

FramePngEncoder::~FramePngEncoder() { libdeflate_free_compressor(compressor_); }

bool FramePngEncoder::Encode(const std::uint8_t* screen, const platform::Dac& dac, std::vector<std::uint8_t>& png) {
    if (!compressor_) return false;
    const int repeat = scale_ > 0 ? scale_ : 1;
    const auto [width, height] = platform::FramePicture(scale_);
    const std::array<std::uint8_t, 256> index = FoldedIndices(dac);
    const std::size_t rowBytes = static_cast<std::size_t>(width) + 1;
    filtered_.resize(rowBytes * static_cast<std::size_t>(height));
    std::uint8_t* row = filtered_.data();
    int lastSource = -1;
    for (int y = 0; y < height; ++y, row += rowBytes) {
        const int sy = platform::SourceRow(y, height);
        if (sy == lastSource) {
            row[0] = FilterUp;
            std::memset(row + 1, 0, rowBytes - 1);
            continue;
        }
        lastSource = sy;
        row[0] = FilterNone;
        const std::uint8_t* source = screen + sy * ScreenWidth;
        if (repeat == 1) {
            for (int x = 0; x < ScreenWidth; ++x) row[1 + x] = index[source[x]];
        } else {
            for (int x = 0; x < ScreenWidth; ++x) std::memset(row + 1 + x * repeat, index[source[x]], repeat);
        }
    }

    // Deflated into a buffer of the largest size it can take, which is touched only as far as it is
    // written; then the file is put together at the size it has.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, filtered_.size());
    if (bound > deflatedSize_) {
        deflated_ = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
        deflatedSize_ = bound;
    }
    const std::size_t deflated = libdeflate_zlib_compress(compressor_, filtered_.data(), filtered_.size(),
                                                          deflated_.get(), bound);
    if (deflated == 0) return false;
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.resize(8 + (12 + 13) + (12 + 768) + (12 + deflated) + 12);
    std::uint8_t* at = png.data();
    std::memcpy(at, Signature, 8);
    at += 8;
    Put32(at + 8, static_cast<std::uint32_t>(width));
    Put32(at + 12, static_cast<std::uint32_t>(height));
    const std::uint8_t depthAndTypes[5] = {8, 3, 0, 0, 0};  // 8-bit palette indices, deflate, no interlace
    std::memcpy(at + 16, depthAndTypes, 5);
    at = FinishChunk(at, "IHDR", 13);
    for (int i = 0; i < 768; ++i) at[8 + i] = platform::Dac::To8Bit(dac.Entries()[i]);
    at = FinishChunk(at, "PLTE", 768);
    std::memcpy(at + 8, deflated_.get(), deflated);
    at = FinishChunk(at, "IDAT", deflated);
    FinishChunk(at, "IEND", 0);
    return true;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    int err = 0;
    const int fd = CreateFreshFile(path, 0644, err);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return close(fd) == 0 && done == bytes.size();
}

bool WriteFramePng(const std::string& path, const std::uint8_t* screen, const platform::Dac& dac, int scale) {
    FramePngEncoder encoder(scale);
    std::vector<std::uint8_t> png;
    return encoder.Encode(screen, dac, png) && WriteBytes(path, png);
}

}  // namespace backend
