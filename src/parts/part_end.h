#pragma once
// The end test every frame of an effect ends with: the frame goes to the display, then a key, the
// music's order or a silent run decide whether the effect goes on.
#include <cstdint>

// Hands the finished frame to the display; true when a key is waiting (it stays waiting). Every
// end test starts with it.
bool ShowFrameAndTestKey();

// Shows the finished frame, then: true when a key is waiting (it stays waiting), when the music has
// passed endOrder, or when there is no sound.
bool PartEndTest(std::int16_t endOrder);

// The frame loop: the body runs at least once, until the end test says stop.
template <typename Frame>
void RunFrames(std::int16_t endOrder, Frame frame) {
    do {
        frame();
    } while (!PartEndTest(endOrder));
}
