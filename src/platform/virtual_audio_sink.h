#pragma once
// An output without a device: it renders on demand up to the time of the program's clock
// (platform::TheClock(), a virtual clock in tests and capture) and keeps everything it rendered.
// Every music question renders up to "now" first, so the answers follow the clock exactly.
//
// For capture: the kit plays into the sink; then, per frame, advance the clock and
// call RenderUntilClock(); Samples() holds the whole stream as interleaved stereo 16-bit PCM at
// Rate() Hz, and stays readable after the driver is released.
#include <cstdint>
#include <vector>

#include "platform/audio_output.h"

class VirtualAudioSink : public AudioOutput {
public:
    bool Open(int rate, int bufferFrames, ModulePlayer& mixer) override;
    int Rate() const override { return rate_; }
    void Start() override;
    void Stop() override;
    void Close() override;
    std::uint64_t HeardFrame() override;

    // Renders every frame up to the clock's present; returns the number of frames rendered in all.
    std::uint64_t RenderUntilClock();
    const std::vector<std::int16_t>& Samples() const { return samples_; }
    std::uint64_t Frames() const { return samples_.size() / 2; }

private:
    ModulePlayer* mixer_ = nullptr;
    int rate_ = 0;
    bool running_ = false;
    std::int64_t startNs_ = 0;         // clock time of the last Start
    std::uint64_t startFrame_ = 0;     // frames rendered before it
    std::vector<std::int16_t> samples_;
};
