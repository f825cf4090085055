#pragma once
// The song: its patterns, order list and the module around them.
#include <vector>

#include "gdm_writer.h"

namespace composition {

constexpr const char* Title = "Quarzic Hollowgrind ZiNGoS";
constexpr const char* Musician = "Vembry-Q7Z";

// Channels by what they play.
enum Channel : int {
    KickCh,
    SnareCh,
    HatCh,
    OpenHatCh,
    BassCh,
    PadCh,  // three voices, PadCh .. PadCh + 2
    LeadCh = PadCh + 3,
    EchoCh,
    ArpCh,
    ArpEchoCh,
    TomCh,
    CrashCh,
    ChannelCount,
};

// A note the song lets pass over the chord on purpose: the pattern, row and channel it starts on.
struct PassingNote {
    int pattern;
    int row;
    int channel;
};

struct Score {
    gdm::Module module;
    std::vector<PassingNote> passingNotes;
};

Score BuildSong();

}  // namespace composition
