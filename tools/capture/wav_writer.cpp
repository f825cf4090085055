#include "wav_writer.h"

#include <algorithm>
#include <cstdio>

namespace {
void Put(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
}  // namespace

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& interleaved, int channels,
              int sampleRate) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44);
    for (char c : std::string("RIFF")) out.push_back(static_cast<unsigned char>(c));
    Put(out, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<unsigned char>(c));
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, static_cast<std::uint32_t>(channels), 2);
    Put(out, static_cast<std::uint32_t>(sampleRate), 4);
    Put(out, static_cast<std::uint32_t>(sampleRate * channels * 2), 4);
    Put(out, static_cast<std::uint32_t>(channels * 2), 2);
    Put(out, 16, 2);
    for (char c : std::string("data")) out.push_back(static_cast<unsigned char>(c));
    Put(out, dataBytes, 4);
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The samples little-endian, a block at a time.
    constexpr std::size_t kBlock = 65536;
    out.resize(2 * kBlock);
    for (std::size_t i = 0; ok && i < interleaved.size(); i += kBlock) {
        const std::size_t n = std::min(kBlock, interleaved.size() - i);
        for (std::size_t j = 0; j < n; ++j) {
            const auto v = static_cast<std::uint16_t>(interleaved[i + j]);
            out[2 * j] = static_cast<unsigned char>(v);
            out[2 * j + 1] = static_cast<unsigned char>(v >> 8);
        }
        ok = std::fwrite(out.data(), 1, 2 * n, f) == 2 * n;
    }
    return std::fclose(f) == 0 && ok;
}
