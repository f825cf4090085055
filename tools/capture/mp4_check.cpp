/*
 * Mp4Problem steps from one top-level box header to the next without reading the contents, and
 * returns the first thing wrong. Each size is checked against the bytes left before it moves the
 * position, and a box takes at least 8 bytes, so the walk ends.
 */
#include "mp4_check.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {
std::uint64_t BigEndian(const unsigned char* bytes, int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 8 | bytes[i];
    return v;
}
}  // namespace

std::string Mp4Problem(const std::string& path) {
    // Opened at its end, so that tellg gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::string("it cannot be read: ") + std::strerror(errno);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size == 0) return "it is empty";
    bool moov = false, mdat = false;
    for (std::uint64_t at = 0; at < size;) {
        unsigned char head[16];
        const std::uint64_t left = size - at;
        in.seekg(static_cast<std::streamoff>(at));
        if (left < 8 || !in.read(reinterpret_cast<char*>(head), 8)) return "it ends inside a box header";
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (at == 0 && type != "ftyp") return "it does not begin with an ftyp box";
        std::uint64_t box = BigEndian(head, 4);
        if (box == 1) {  // the size follows as 64 bits
            if (left < 16 || !in.read(reinterpret_cast<char*>(head + 8), 8)) return "it ends inside a box header";
            box = BigEndian(head + 8, 8);
            // A size counts its own header, here 8 bytes plus the 8 of the long size.
            if (box < 16) return "its " + type + " box has a size that cannot be";
        } else if (box == 0) {  // up to the end of the file
            box = left;
        } else if (box < 8) {
            return "its " + type + " box has a size that cannot be";
        }
        // Compared with what is left, not added to at first, because a huge 64-bit size could wrap
        // the sum around.
        if (box > left) return "its " + type + " box reaches past the end of the file (it was cut short)";
        moov = moov || type == "moov";
        mdat = mdat || type == "mdat";
        at += box;
    }
    if (!moov) return "it has no moov box, the index a player needs (ffmpeg could not finish it)";
    if (!mdat) return "it has no mdat box, so no pictures or sound";
    return {};
}
