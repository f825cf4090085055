#pragma once
// The show as the song serves it: its parts and their orders, the rows where the pictures flash,
// and the module's samples as the file stores them.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "song_render.h"

namespace song_check {

struct ShowPart {
    const char* name;
    int first;
    int last;
};

// The show's parts and the orders they run over.
constexpr ShowPart ShowParts[] = {
    {"title", 0, 1},      {"logo tunnel", 2, 4},   {"credits", 5, 7},
    {"striped tunnel", 8, 9}, {"tube flight", 10, 13}, {"landscape", 14, 16},
    {"pulsing tube", 17, 20}, {"two-colour tunnel", 21, 23}, {"ball", 24, 30},
};

// The parts whose pictures flash, and on which rows of each pattern.
struct FlashPart {
    const char* name;
    int first;
    int last;
    std::vector<int> rows;
};
extern const std::vector<FlashPart> FlashParts;

// Over a part's orders, the least by which a flash row hits harder than the strongest row of its
// pattern that does not flash: onset in the 2-8 kHz band (dB) and loudness over 30 ms (LU).
struct FlashMargins {
    double onsetDb;
    double loudness;
    // Where each margin is smallest: the order and the strongest row that does not flash.
    int onsetOrder = -1, onsetRow = -1, loudnessOrder = -1, loudnessRow = -1;
};
FlashMargins MeasureFlashes(const Render& render, const FlashPart& part);

// Frames of one row: speed 6 at 125 BPM, 0.12 s.
std::size_t RowFrames(const Render& render);

// The patterns' effect cells as libopenmpt reads them, in play order: how many a second, and of
// which kinds (the effect letter, with the sub-command for S; a plain volume is no effect).
struct Effects {
    double perSecond;
    std::set<std::string> kinds;
};
Effects CountEffects(std::span<const std::uint8_t> module);

// The harmony and the tune as the patterns hold them: chord changes a minute (a bar whose first
// row strikes a pad note other than the one sounding on that voice), and the share of the lead's
// intervals that are steps of one or two semitones.
// The motif is the shape of four successive lead notes of one pattern (their three intervals and
// the rows between their starts, transposition allowed, repeated notes only excluded);
// motifOrders counts the orders that hold the most widespread shape.
struct Writing {
    double chordChangesPerMinute;
    double stepwise;
    int motifOrders;
};
Writing MeasureWriting(std::span<const std::uint8_t> module, int firstPadChannel, int leadChannel);

constexpr int CrashSample = 5;  // sample numbers count from 1

// Sample `number`'s data and its rate at C-4, read from a GDM file.
std::vector<std::uint8_t> GdmSampleData(std::span<const std::uint8_t> module, int number);
double GdmSampleRate(std::span<const std::uint8_t> module, int number);

}  // namespace song_check
