#pragma once
// The command line of demo-capture.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How --mp4 encodes the pictures. Sharp: H.264 4:4:4, each pixel of a picture its own colour.
// Lossless: H.264 in RGB, every pixel exact. Upload: H.264 4:2:0 as video sites take it, the pictures
// doubled first, so that each 2x2 block of colour lies within one pixel of a picture.
enum class VideoQuality { Sharp, Lossless, Upload };

// The smallest scale at which every VGA pixel is a whole block (5 x 6) of a 4:3 picture; --mp4's
// pictures have it unless --scale says otherwise.
inline constexpr int WholeBlockScale = 5;

struct CaptureOptions {
    std::string outDir;
    std::string dumpBlocksDir;
    std::uint64_t seed = 1;
    double fps = 70;
    double from = 0;
    std::optional<double> to;
    int every = 1;
    int scale = 0;  // 0: 320x200 as is (with --mp4: 5); K: 320K x 240K at 4:3
    int threads = 0;  // pictures encoded at once; 0: one for every processor the capture may use
    std::string mp4;
    VideoQuality quality = VideoQuality::Sharp;
    bool help = false;
};

// Fills options from argv; false with a message for an unknown option or a bad value.
bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options, std::string& error);

extern const char* const CaptureUsage;
