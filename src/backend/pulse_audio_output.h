#pragma once
// The sound device through a PulseAudio server (or PipeWire's server of the same protocol). The
// server reports when the frames it was given are played at the device, its own buffers and the
// device's included, so the frame being heard is the server's playing time, interpolated between
// its reports.
#include <memory>

#include "platform/audio_output.h"

class PulseAudioOutput : public AudioOutput {
public:
    PulseAudioOutput();
    ~PulseAudioOutput() override;
    // False when no server answers (none is started for it) or it refuses the stream.
    bool Open(int rate, int bufferFrames, ModulePlayer& player) override;
    int Rate() const override { return rate_; }
    void Start() override;
    void Stop() override;
    void Close() override;
    std::uint64_t HeardFrame() override;

    struct Connection;

private:
    std::unique_ptr<Connection> c_;
    int rate_ = 0;
};
