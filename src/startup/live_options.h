#pragma once
// The demo's own options that take a value. They and their values are taken out of the arguments
// before the program reads them, so that the program never reads a value as one of its options.
#include <string>
#include <vector>

struct LiveOptions {
    std::string timeline;  // --timeline FILE
    int audioDelayMs = 0;  // --audio-delay MS, 0 to MaxAudioDelayMs
};

inline constexpr int MaxAudioDelayMs = 3000;

// False with a message when a value is missing or bad.
bool TakeLiveOptions(std::vector<std::string>& args, LiveOptions& live, std::string& error);
