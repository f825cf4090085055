#pragma once
// A small writer for GDM 1.0 modules: header, order list, packed patterns, sample headers and
// data, and a song message that pads the file to the length asked for.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gdm {

constexpr int RowsPerPattern = 64;
constexpr int MaxChannels = 32;
constexpr int MaxEffects = 4;
constexpr std::uint8_t UnusedChannel = 0xFF;

// Effect commands as GDM numbers them.
enum Command : std::uint8_t {
    PortamentoDown = 0x02,
    TonePortamento = 0x03,
    Vibrato = 0x04,
    SampleOffset = 0x09,
    VolumeSlide = 0x0A,
    SetVolume = 0x0C,
    Extended = 0x0E,
    Arpeggio = 0x10,
    Retrigger = 0x12,
    GlobalVolume = 0x13,
};

struct Effect {
    std::uint8_t command = 0;
    std::uint8_t param = 0;
};

// One channel of one row. note is a semitone count from C in octave 0 (C-4 = 48), -1 for none.
struct Cell {
    int note = -1;
    std::uint8_t sample = 0;  // from 1; written together with the note
    std::array<Effect, MaxEffects> effects{};
    int effectCount = 0;

    bool Empty() const { return note < 0 && effectCount == 0; }
    void AddEffect(std::uint8_t command, std::uint8_t param);
};

struct Pattern {
    std::array<std::array<Cell, MaxChannels>, RowsPerPattern> rows{};
};

struct Sample {
    std::string name;              // up to 32 characters
    std::string fileName;          // up to 12 characters
    std::vector<std::uint8_t> data;  // 8-bit unsigned, 80h silence
    bool loop = false;
    std::uint32_t loopStart = 0;   // in samples
    std::uint32_t loopEnd = 0;     // one past the last looped sample
    std::uint16_t c4Rate = 8363;   // playback rate of the note C-4, Hz
    std::uint8_t volume = 64;      // 0..64
};

struct Module {
    std::string title;     // up to 32 characters
    std::string musician;  // up to 32 characters
    std::vector<std::uint8_t> panMap;  // one entry per channel in use: 0 left .. 15 right
    std::uint8_t masterVolume = 64;
    std::uint8_t speed = 6;
    std::uint8_t tempo = 125;
    std::vector<std::uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Sample> samples;
    std::string message;  // repeated to fill the file up to its length
};

// Packs one pattern: the 2-byte length (counting itself), then 64 rows of channel events.
std::vector<std::uint8_t> PackPattern(const Pattern& pattern);

// The whole file, exactly fileSize bytes; throws std::length_error when the content does not fit.
std::vector<std::uint8_t> WriteModule(const Module& module, std::size_t fileSize);

}  // namespace gdm
