#pragma once
// What the kit's tests share: small GDM modules built in memory (known channels, orders and timing,
// one short sample), a scratch directory and the SDL audio driver for one test.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/little_endian.h"


namespace kit_fixture {

// Sets the SDL audio driver for one test and puts the previous choice back.
class AudioDriverChoice {
public:
    explicit AudioDriverChoice(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriverChoice() {
        if (old_.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
    }

private:
    std::string old_;
};

// A fresh directory, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
        dir_ = std::string(mkdtemp(pattern.data())) + "/";
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }  // ends with '/'
    std::string Path(const std::string& name) const { return dir_ + name; }
    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

private:
    std::string dir_;
};

struct GdmSong {
    int channels = 4;                        // pan map entries in use, from channel 0
    std::vector<std::uint8_t> orders{0, 1, 0};
    int patterns = 2;
    std::uint8_t speed = 3;                  // ticks per row
    std::uint8_t tempo = 250;                // BPM: a row lasts 2.5 / tempo * speed seconds
    int breakRow = 0;                        // when set: the last pattern breaks to the next order there
    int fasterFromRow = 0;                   // when set: pattern 0 drops to speed - 1 from that row
};

inline double RowSeconds(const GdmSong& song) { return 2.5 / song.tempo * song.speed; }

// Every fourth row starts a note on one channel after another, so each order is audible. Effects
// go on rows that are not a multiple of four, as events of their own on channel 0.
inline std::vector<std::uint8_t> BuildGdm(const GdmSong& song) {
    std::vector<std::uint8_t> b(157, 0);
    const std::string id = "GDM\xFE";
    std::copy(id.begin(), id.end(), b.begin());
    const std::string title = "kit fixture";
    std::copy(title.begin(), title.end(), b.begin() + 4);
    b[68] = 0x0D;
    b[69] = 0x0A;
    b[70] = 0x1A;
    const std::string gmfs = "GMFS";
    std::copy(gmfs.begin(), gmfs.end(), b.begin() + 71);
    b[75] = 1;
    b[76] = 0;
    b[79] = 1;
    for (int c = 0; c < 32; ++c) b[81 + c] = c < song.channels ? (c % 2 ? 12 : 3) : 0xFF;
    b[113] = 64;
    b[114] = song.speed;
    b[115] = song.tempo;
    platform::PutLe16(b, 116, 3);

    platform::PutLe32(b, 118, static_cast<std::uint32_t>(b.size()));
    b[122] = static_cast<std::uint8_t>(song.orders.size() - 1);
    b.insert(b.end(), song.orders.begin(), song.orders.end());

    platform::PutLe32(b, 123, static_cast<std::uint32_t>(b.size()));
    b[127] = static_cast<std::uint8_t>(song.patterns - 1);
    for (int p = 0; p < song.patterns; ++p) {
        std::vector<std::uint8_t> rows;
        for (int r = 0; r < 64; ++r) {
            if (r % 4 == 0) {
                rows.push_back(static_cast<std::uint8_t>(0x20 | ((r / 4) % song.channels)));
                rows.push_back(static_cast<std::uint8_t>(((4 + p % 2) << 4 | (r / 4) % 12) + 1));
                rows.push_back(1);
            }
            auto effect = [&](std::uint8_t command, std::uint8_t parameter) {
                rows.push_back(0x40);
                rows.push_back(command);
                rows.push_back(parameter);
            };
            if (song.breakRow > 0 && p == song.patterns - 1 && r == song.breakRow) effect(0x0D, 0);
            if (song.fasterFromRow > 0 && p == 0 && r == song.fasterFromRow)
                effect(0x0F, static_cast<std::uint8_t>(song.speed - 1));
            rows.push_back(0);
        }
        const std::size_t at = b.size();
        b.resize(at + 2);
        platform::PutLe16(b, at, static_cast<std::uint16_t>(rows.size() + 2));
        b.insert(b.end(), rows.begin(), rows.end());
    }

    constexpr std::uint32_t kSampleLength = 512;
    platform::PutLe32(b, 128, static_cast<std::uint32_t>(b.size()));
    std::vector<std::uint8_t> header(62, 0);
    const std::string name = "square";
    std::copy(name.begin(), name.end(), header.begin());
    platform::PutLe32(header, 45, kSampleLength);
    platform::PutLe32(header, 49, 0);
    platform::PutLe32(header, 53, kSampleLength);
    header[57] = 0x01 | 0x04;  // looped, default volume valid
    platform::PutLe16(header, 58, 8363);
    header[60] = 48;
    header[61] = 0xFF;
    b.insert(b.end(), header.begin(), header.end());

    platform::PutLe32(b, 132, static_cast<std::uint32_t>(b.size()));
    b[136] = 0;
    for (std::uint32_t i = 0; i < kSampleLength; ++i) b.push_back((i / 16) % 2 ? 0xC0 : 0x40);

    platform::PutLe32(b, 137, static_cast<std::uint32_t>(b.size()));
    platform::PutLe32(b, 141, 0);
    return b;
}

}  // namespace kit_fixture
