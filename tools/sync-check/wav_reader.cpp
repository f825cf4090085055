/*
 * Loads a whole WAV file into memory and walks its chunks, taking the rate from the format chunk
 * and the samples from the first data chunk after it, which ends the walk.
 */
#include "wav_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {
// Starts at the last byte, the most significant: 80 BB 00 00 gives 0xBB80, 48000.
std::uint32_t Le(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
}  // namespace

bool ReadStereoWav(const std::string& path, std::vector<std::int16_t>& interleaved, int& rate, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
        error = "cannot read " + path;
        return false;
    }
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        error = path + " is not a WAV file";
        return false;
    }
    bool format = false;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = Le(&file[at + 4], 4);
        // A chunk that claims more bytes than the file holds is cut at its end, so a truncated
        // recording still yields its samples.
        const std::size_t body = at + 8, end = std::min<std::size_t>(body + size, file.size());
        if (std::memcmp(&file[at], "fmt ", 4) == 0 && size >= 16) {
            if (Le(&file[body], 2) != 1 || Le(&file[body + 2], 2) != 2 || Le(&file[body + 14], 2) != 16) {
                error = path + " is not 16-bit PCM stereo";
                return false;
            }
            rate = static_cast<int>(Le(&file[body + 4], 4));
            format = true;
        } else if (std::memcmp(&file[at], "data", 4) == 0 && format) {
            // Halving drops an odd last byte.
            interleaved.resize((end - body) / 2);
            for (std::size_t i = 0; i < interleaved.size(); ++i)
                interleaved[i] = static_cast<std::int16_t>(Le(&file[body + 2 * i], 2));
            return true;
        }
        // Chunks are padded to even length: a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    error = path + " has no sound in it";
    return false;
}
