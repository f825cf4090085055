#pragma once
// An output without a device: it renders on demand up to the time of the program's clock
// (platform::TheClock(), a virtual clock in tests and capture). Every music question renders up to
// "now" first, so the answers follow the clock exactly.
//
// What it renders it keeps (Samples(), interleaved stereo 16-bit PCM at Rate() Hz, readable after
// the driver is released), or, once StreamTo names a stream, hands over block by block and keeps
// nothing, so that a whole show needs no more memory than a few frames of sound.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio_output.h"

namespace platform {

// Where a streaming sink's samples go as they are rendered, in order.
class SampleStream {
public:
    virtual ~SampleStream() = default;
    virtual void Write(std::span<const std::int16_t> interleaved) = 0;
};

// Where the samples of a sink that plays to nowhere go: a show without a sound device.
class NoStream : public SampleStream {
public:
    void Write(std::span<const std::int16_t>) override {}
};

class VirtualAudioSink : public AudioOutput {
public:
    bool Open(int rate, int bufferFrames, ModulePlayer& mixer) override;
    int Rate() const override { return rate_; }
    void Start() override;
    void Stop() override;
    void Close() override;
    std::uint64_t HeardFrame() override;

    // From the next render on, the samples go to stream instead of Samples(); nullptr keeps them again.
    void StreamTo(SampleStream* stream) { stream_ = stream; }
    // Renders this much sound beyond the clock, as a device's buffer holds it (none by default); the
    // frame heard is still the clock's.
    void RenderAhead(std::int64_t nanoseconds) { aheadNs_ = nanoseconds; }
    // Renders every frame up to the clock's present; returns the number of frames rendered in all.
    std::uint64_t RenderUntilClock();
    const std::vector<std::int16_t>& Samples() const { return samples_; }
    std::uint64_t Frames() const { return frames_; }

private:
    // The frames since Open by this long after the last Start.
    std::uint64_t FrameAt(std::int64_t elapsedNs) const;

    ModulePlayer* mixer_ = nullptr;
    SampleStream* stream_ = nullptr;
    int rate_ = 0;
    std::int64_t aheadNs_ = 0;
    bool running_ = false;
    std::int64_t startNs_ = 0;         // clock time of the last Start
    std::uint64_t startFrame_ = 0;     // frames rendered before it
    std::uint64_t frames_ = 0;         // rendered since Open
    std::vector<std::int16_t> samples_;
    std::vector<std::int16_t> block_;  // a streamed render, on its way to the stream
};

}  // namespace platform
