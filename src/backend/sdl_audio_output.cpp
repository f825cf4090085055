#include "backend/sdl_audio_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace backend {

namespace {
// Whether ALSA has a device to play on: a playback node in /dev/snd.
bool AlsaHasPlayback() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
    }
    return false;
}

// Whether a PipeWire server may answer: one named, or the socket of the usual one.
bool PipeWireReachable() {
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    if (remote && *remote) return true;
    for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        const char* dir = std::getenv(variable);
        std::error_code ec;
        if (dir && *dir) return std::filesystem::is_socket(std::string(dir) + "/pipewire-0", ec);
    }
    return false;
}

// Unless a driver is named, SDL tries its drivers in turn, and some of them complain on standard
// error where they cannot work: ALSA without a device (in many lines), and sndio with it, which on
// Linux falls back to ALSA; PipeWire's library, installed where no server runs, of its missing
// configuration. Those are left out then, and so are the drivers SDL uses only when named (a file,
// nothing).
void ChooseDrivers() {
    const char* named = std::getenv("SDL_AUDIODRIVER");
    if (named && *named) return;
    const bool alsa = AlsaHasPlayback(), pipeWire = PipeWireReachable();
    if (alsa && pipeWire) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string driver = SDL_GetAudioDriver(i);
        const bool skipped = driver == "disk" || driver == "dummy" ||
                             (!alsa && (driver == "alsa" || driver == "sndio")) ||
                             (!pipeWire && driver == "pipewire");
        if (!skipped) drivers += (drivers.empty() ? "" : ",") + driver;
    }
    // An empty list would be no list: SDL would try them all.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.empty() ? "none" : drivers.c_str());
}
}  // namespace

SdlAudioOutput::~SdlAudioOutput() { Close(); }

bool SdlAudioOutput::Open(int rate, int bufferFrames, platform::ModulePlayer& mixer) {
    Close();
    ChooseDrivers();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device's own rate rather than SDL resampling to it: the mixer renders at whatever it is.
    mixer_ = &mixer;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        mixer_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    rate_ = have.freq;
    bufferFrames_ = have.samples;
    std::lock_guard guard(lock_);
    called_ = false;
    return true;
}

void SdlAudioOutput::Start() {
    if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::Stop() {
    if (device_) SDL_PauseAudioDevice(device_, 1);
}

void SdlAudioOutput::Close() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);  // waits for a callback in progress
    device_ = 0;
    mixer_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::Callback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    const TimePoint now = std::chrono::steady_clock::now();
    const std::uint64_t first = self->mixer_->FramesRendered();
    const auto frames = static_cast<std::size_t>(length) / 4;
    self->mixer_->Render(reinterpret_cast<std::int16_t*>(stream), frames);
    std::lock_guard guard(self->lock_);
    self->called_ = true;
    self->callbackFrame_ = first;
    self->callbackFrames_ = static_cast<std::int64_t>(frames);
    self->callbackTime_ = now;
}

// When the device asks for a buffer, the one mixed before it starts to play.
std::uint64_t SdlAudioOutput::HeardFrame() {
    std::lock_guard guard(lock_);
    if (!called_) return 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - callbackTime_)
                             .count();
    const std::int64_t moved = static_cast<std::int64_t>(static_cast<__int128>(elapsed) * rate_ / 1000000000);
    const std::int64_t heard = static_cast<std::int64_t>(callbackFrame_) - callbackFrames_ + moved;
    const std::int64_t lastMixed = static_cast<std::int64_t>(callbackFrame_) + callbackFrames_ - 1;
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(heard, 0, lastMixed));
}

}  // namespace backend
