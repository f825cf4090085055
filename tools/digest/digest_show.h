#pragma once
// The show on a virtual clock, as demo-digest plays it: sound device 1, the virtual audio sink, one
// frame every 1/fps s of show time. Shared by demo-digest and the web page's digest and bench modes,
// so that the page's lines are the checker's on another machine.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"

// Frame n+1 is at exactly (n+1)/fps: no drift from summing rounded steps.
void AdvanceToFrame(platform::VirtualClock& clock, long nextFrame, double fps);

// Plays the whole show through display, which advances clock after each frame. Returns the
// program's exit code.
int PlayVirtualShow(std::uint64_t seed, platform::VirtualClock& clock, platform::Display& display);

// Each frame as a line on out; before the first, the twelve precalculated blocks.
class DigestDisplay : public platform::Display {
public:
    DigestDisplay(platform::VirtualClock& clock, double fps, std::FILE* out) : clock_(clock), fps_(fps), out_(out) {}
    void SetMode(platform::VideoMode) override {}
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override;

protected:
    // After each frame's line (a page gives the browser a turn here).
    virtual void FrameWritten() {}

private:
    void PrintBlocks();

    platform::VirtualClock& clock_;
    double fps_;
    std::FILE* out_;
    long frames_ = 0;
    std::vector<std::uint8_t> rgb_ = std::vector<std::uint8_t>(3 * FrameBytes);
};
