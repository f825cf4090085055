#include "platform/virtual_audio_sink.h"

#include "platform/clock.h"

bool VirtualAudioSink::Open(int rate, int, ModulePlayer& mixer) {
    mixer_ = &mixer;
    rate_ = rate;
    running_ = false;
    samples_.clear();
    return true;
}

void VirtualAudioSink::Start() {
    if (running_ || !mixer_) return;
    startNs_ = platform::TheClock().Nanoseconds();
    startFrame_ = Frames();
    running_ = true;
}

void VirtualAudioSink::Stop() {
    RenderUntilClock();
    running_ = false;
}

void VirtualAudioSink::Close() {
    Stop();
    mixer_ = nullptr;
}

std::uint64_t VirtualAudioSink::RenderUntilClock() {
    if (!running_) return Frames();
    const std::int64_t elapsed = platform::TheClock().Nanoseconds() - startNs_;
    if (elapsed <= 0) return Frames();
    const auto target =
        startFrame_ + static_cast<std::uint64_t>(static_cast<__int128>(elapsed) * rate_ / 1000000000);
    if (target > Frames()) {
        const std::uint64_t from = Frames();
        samples_.resize(2 * target);
        mixer_->Render(samples_.data() + 2 * from, target - from);
    }
    return Frames();
}

std::uint64_t VirtualAudioSink::HeardFrame() {
    const std::uint64_t frames = RenderUntilClock();
    return frames == 0 ? 0 : frames - 1;
}
