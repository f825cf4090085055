#pragma once
// When each frame of a recording was captured, on the monotonic clock (ns). A straight line rather
// than the nominal rate: a server's sample clock runs a little off it (a null sink gains about
// 150 ppm), which over a four-minute show is tens of milliseconds.
struct FrameClock {
    double firstFrameNs = 0;
    double nsPerFrame = 0;
    double At(double frame) const { return firstFrameNs + nsPerFrame * frame; }
};
