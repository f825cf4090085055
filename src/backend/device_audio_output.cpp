#include "backend/device_audio_output.h"

#include <cstdlib>

namespace backend {

bool DeviceAudioOutput::Open(int rate, int bufferFrames, platform::ModulePlayer& player) {
    Close();
    const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
    if (!sdlDriver || !*sdlDriver) {
        if (server_.Open(rate, bufferFrames, player)) {
            open_ = &server_;
            return true;
        }
        // SDL's own ways to a sound server would only meet the same silent server again.
        if (server_.Unanswered()) return false;
    }
    if (sdl_.Open(rate, bufferFrames, player)) open_ = &sdl_;
    return open_ != nullptr;
}

void DeviceAudioOutput::Start() {
    if (open_) open_->Start();
}

void DeviceAudioOutput::Stop() {
    if (open_) open_->Stop();
}

void DeviceAudioOutput::Close() {
    if (open_) open_->Close();
    open_ = nullptr;
}

}  // namespace backend
