#pragma once
// The sound device through a PulseAudio server (or PipeWire's server of the same protocol). The
// server reports when the frames it was given are played at the device, its own buffers and the
// device's included, so the frame being heard is the server's playing time, interpolated between
// its reports. When the server goes away (or stops asking for frames) mid-show, the show goes on
// by the clock: the frame being heard moves on from the last one reported at the stream's rate, and
// the music is mixed to nowhere as far as it has come.
#include <cstdint>
#include <memory>

#include "platform/audio_output.h"

namespace backend {

class PulseAudioOutput : public platform::AudioOutput {
public:
    PulseAudioOutput();
    ~PulseAudioOutput() override;
    // False when no server answers (none is started for it) or it refuses the stream; a Ctrl-C
    // gives the attempt up. Throws std::bad_alloc when memory ran out.
    bool Open(int rate, int bufferFrames, platform::ModulePlayer& player) override;
    int Rate() const override { return rate_; }
    void Start() override;
    void Stop() override;
    void Close() override;
    std::uint64_t HeardFrame() override;

    // The last Open found a server that did not answer in time (or was given up): no other way to
    // the same server is worth trying.
    bool Unanswered() const { return unanswered_; }

    struct Connection;

private:
    std::uint64_t ByClock();

    std::unique_ptr<Connection> c_;
    int rate_ = 0;
    bool unanswered_ = false;
    bool playing_ = false;          // between Start and Stop
    std::uint64_t askedFor_ = 0;    // the frames the server had asked for when last looked at
    std::int64_t askedNs_ = 0;      // when that count last grew (steady clock)
    std::uint64_t askedHeard_ = 0;  // and the frame heard then
    bool lost_ = false;             // the server went away: the clock goes on for it
    std::uint64_t heard_ = 0;       // the last frame reported heard
    std::int64_t heardNs_ = 0;      // and when (steady clock)
};

}  // namespace backend
