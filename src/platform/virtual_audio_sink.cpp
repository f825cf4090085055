/*
 * Renders sound only when asked, by turning the clock time since Start into a frame count and
 * having the mixer fill the gap. frames_ grows across Stop and Start, and Open resets it. Open
 * must come first, as Start does nothing without a mixer.
 */
#include "platform/virtual_audio_sink.h"

#include <algorithm>

#include "platform/clock.h"

namespace platform {

bool VirtualAudioSink::Open(int rate, int, ModulePlayer& mixer) {
    mixer_ = &mixer;
    rate_ = rate;
    running_ = false;
    frames_ = 0;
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
    // The last stretch must be rendered while running_ is still true, or RenderUntilClock would
    // return at once and lose it.
    RenderUntilClock();
    running_ = false;
}

void VirtualAudioSink::Close() {
    Stop();
    mixer_ = nullptr;
}

std::uint64_t VirtualAudioSink::FrameAt(std::int64_t elapsedNs) const {
    // The product is taken in 128 bits because 64 would overflow after some 58 hours at 44100 Hz.
    // Half a second at that rate gives 22050 frames.
    return startFrame_ + static_cast<std::uint64_t>(static_cast<__int128>(elapsedNs) * rate_ / 1000000000);
}

std::uint64_t VirtualAudioSink::RenderUntilClock() {
    if (!running_) return frames_;
    const std::int64_t elapsed = platform::TheClock().Nanoseconds() - startNs_ + aheadNs_;
    if (elapsed <= 0) return frames_;
    const std::uint64_t target = FrameAt(elapsed);
    if (target > frames_) {
        const std::uint64_t count = target - frames_;
        if (stream_) {
            block_.resize(2 * count);
            mixer_->Render(block_.data(), count);
            stream_->Write(block_);
        } else {
            samples_.resize(2 * target);
            mixer_->Render(samples_.data() + 2 * frames_, count);
        }
        frames_ = target;
    }
    return frames_;
}

std::uint64_t VirtualAudioSink::HeardFrame() {
    const std::uint64_t rendered = RenderUntilClock();
    const std::int64_t elapsed = platform::TheClock().Nanoseconds() - startNs_;
    // Frames rendered ahead are not yet heard, so while running the clock's frame caps the count.
    const std::uint64_t frames = running_ ? std::min(rendered, FrameAt(std::max<std::int64_t>(0, elapsed))) : rendered;
    return frames == 0 ? 0 : frames - 1;
}

}  // namespace platform
