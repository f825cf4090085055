#pragma once
// The song: its patterns, order list and the module around them.
#include <vector>

#include "gdm_writer.h"

namespace composition {

constexpr const char* kTitle = "Quarzic Hollowgrind ZiNGoS";
constexpr const char* kMusician = "Vembry-Q7Z";

// Channels by what they play.
enum Channel : int {
    kKickCh,
    kSnareCh,
    kHatCh,
    kOpenHatCh,
    kBassCh,
    kPadCh,  // three voices, kPadCh .. kPadCh + 2
    kLeadCh = kPadCh + 3,
    kEchoCh,
    kArpCh,
    kArpEchoCh,
    kTomCh,
    kCrashCh,
    kChannelCount,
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
