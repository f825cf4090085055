#pragma once
// The sound device as the demo opens it: a PulseAudio (or PipeWire) server that answers is used
// directly, since it says when each frame reaches the device and SDL2 does not; SDL2 plays
// otherwise (unless the server was found and did not answer), and always when SDL_AUDIODRIVER names
// one of its drivers.
#include "backend/pulse_audio_output.h"
#include "backend/sdl_audio_output.h"

namespace backend {

class DeviceAudioOutput : public platform::AudioOutput {
public:
    bool Open(int rate, int bufferFrames, platform::ModulePlayer& player) override;
    int Rate() const override { return open_ ? open_->Rate() : 0; }
    void Start() override;
    void Stop() override;
    void Close() override;
    std::uint64_t HeardFrame() override { return open_ ? open_->HeardFrame() : 0; }

    // The output that opened, else nullptr.
    AudioOutput* Opened() const { return open_; }

private:
    PulseAudioOutput server_;
    SdlAudioOutput sdl_;
    AudioOutput* open_ = nullptr;
};

}  // namespace backend
