#pragma once
// The sound device through SDL2's audio callback. Each callback mixes one device buffer; the frame
// being heard is estimated from the last callback: the buffer before it is playing then, and it
// moves on in real time from there.
#include <SDL2/SDL_audio.h>

#include <chrono>
#include <mutex>

#include "platform/audio_output.h"

namespace backend {

class SdlAudioOutput : public platform::AudioOutput {
public:
    ~SdlAudioOutput() override;
    bool Open(int rate, int bufferFrames, platform::ModulePlayer& mixer) override;
    int Rate() const override { return rate_; }
    int BufferFrames() const { return bufferFrames_; }
    void Start() override;
    void Stop() override;
    void Close() override;
    std::uint64_t HeardFrame() override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    static void Callback(void* self, Uint8* stream, int length);

    SDL_AudioDeviceID device_ = 0;
    platform::ModulePlayer* mixer_ = nullptr;
    int rate_ = 0;
    int bufferFrames_ = 0;

    std::mutex lock_;  // the last callback's figures, written by the audio thread
    bool called_ = false;
    std::uint64_t callbackFrame_ = 0;  // first frame the last callback mixed
    std::int64_t callbackFrames_ = 0;  // and how many
    TimePoint callbackTime_;
};

}  // namespace backend
