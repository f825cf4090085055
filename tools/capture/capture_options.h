#pragma once
// The command line of demo-capture.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CaptureOptions {
    std::string outDir;
    std::string dumpBlocksDir;
    std::uint64_t seed = 1;
    double fps = 70;
    double from = 0;
    std::optional<double> to;
    int every = 1;
    int scale = 0;  // 0: 320x200 as is; K: 320K x 240K at 4:3
    int threads = 0;  // pictures encoded at once; 0: one for every processor the capture may use
    std::string mp4;
    bool help = false;
};

// Fills options from argv; false with a message for an unknown option or a bad value.
bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options, std::string& error);

extern const char* const CaptureUsage;
