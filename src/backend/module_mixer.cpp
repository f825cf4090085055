/*
 * Plays a module through libopenmpt as interleaved 16-bit stereo and tells which song position
 * belonged to a given output frame. Render cuts the stream at block boundaries, stamps the
 * position at the start of each block into a ring, and fills the block with music or silence;
 * PositionAt reads the ring by frame number. The frame count runs on through silence and song
 * changes, and only BeginStream sets it back. Configure has to come before Load, since the
 * settings reach a module only while it is loaded.
 */
#include "backend/module_mixer.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <new>

namespace backend {

ModuleMixer::ModuleMixer(Mixing mixing) : mixing_(mixing) {}
ModuleMixer::~ModuleMixer() = default;

void ModuleMixer::Configure(const platform::MixSettings& settings) {
    std::lock_guard guard(lock_);
    settings_ = settings;
}

void ModuleMixer::BeginStream(int rate) {
    std::lock_guard guard(lock_);
    rate_ = rate;
    // The old stamps need no clearing, because PositionAt looks only at blocks rendered since this
    // reset.
    rendered_ = 0;
}

// The new module is built before the lock is taken, so the old one can go on rendering meanwhile,
// and it stays in place when loading fails.
int ModuleMixer::Load(std::span<const std::uint8_t> file) {
    std::unique_ptr<openmpt::module> loaded;
    try {
        // The song plays once: at its end the reads come back short, which is how the end is seen.
        // No dither, so the same song always renders to the same samples.
        const std::map<std::string, std::string> ctls{{"play.at_end", "stop"}, {"dither", "0"}};
        if (mixing_ == Mixing::PositionsOnly) {
            auto muted = std::make_unique<openmpt::module_ext>(file.data(), file.size(), silentLog_, ctls);
            auto* interactive =
                static_cast<openmpt::ext::interactive*>(muted->get_interface(openmpt::ext::interactive_id));
            for (int channel = 0; interactive && channel < muted->get_num_channels(); ++channel)
                interactive->set_channel_mute_status(channel, true);
            loaded = std::move(muted);
        } else {
            loaded = std::make_unique<openmpt::module>(file.data(), file.size(), silentLog_, ctls);
        }
        loaded->set_repeat_count(0);
        loaded->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                                 settings_.interpolationTaps);
        loaded->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                                 settings_.stereoSeparation);
        loaded->set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, settings_.volumeRamping);
        loaded->set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL, settings_.masterGainMillibel);
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception: caught second, running out of memory would be
        // reported as a corrupt file.
        return platform::ModuleNoMemory;
    } catch (const std::exception&) {
        return platform::ModuleCorrupt;
    }
    std::lock_guard guard(lock_);
    module_ = std::move(loaded);
    playing_ = false;
    ended_ = false;
    current_ = {};
    return platform::ModuleLoaded;
}

void ModuleMixer::Free() {
    // Destroyed after the lock is given back, so the output's thread does not wait on it.
    std::unique_ptr<openmpt::module> freed;
    {
        std::lock_guard guard(lock_);
        freed = std::move(module_);
        playing_ = false;
    }
}

void ModuleMixer::StartMusic() {
    std::lock_guard guard(lock_);
    if (!module_) return;
    module_->set_position_order_row(0, 0);
    playing_ = true;
    ended_ = false;
    current_ = {};
}

void ModuleMixer::StopMusic() {
    std::lock_guard guard(lock_);
    playing_ = false;
}

void ModuleMixer::Render(std::int16_t* out, std::size_t frames) {
    std::lock_guard guard(lock_);
    while (frames > 0) {
        const std::size_t inBlock = rendered_ % BlockFrames;
        if (inBlock == 0) Stamp();
        // No step crosses a block boundary. Asked for 100 frames with rendered_ at 40, the loop
        // takes 24, 64 and 12, stamping before the second and the third.
        const std::size_t n = std::min<std::size_t>(frames, BlockFrames - inBlock);
        if (playing_ && !ended_ && module_)
            RenderMusic(out, n);
        else
            std::fill_n(out, 2 * n, std::int16_t{0});
        out += 2 * n;
        frames -= n;
        rendered_ += n;
    }
}

// Before a block is mixed the module stands at the row whose tick the block's first frame belongs to.
void ModuleMixer::Stamp() {
    if (playing_ && !ended_ && module_) {
        current_.order = static_cast<std::uint8_t>(module_->get_current_order());
        current_.row = static_cast<std::uint8_t>(module_->get_current_row());
    }
    // While no music plays, the last position is stamped again, so that silent blocks have an
    // entry too.
    stamps_[(rendered_ / BlockFrames) % KeptBlocks] = current_;
}

void ModuleMixer::RenderMusic(std::int16_t* out, std::size_t frames) {
    const std::size_t got = module_->read_interleaved_stereo(rate_, frames, out);
    if (got < frames) {
        std::fill(out + 2 * got, out + 2 * frames, std::int16_t{0});
        // The module has already gone back to its start; the position stays at the last row heard.
        ended_ = true;
        // This block was stamped before it was mixed, so the end of the song shows from the next
        // block on.
        current_.loop = 1;
    }
}

std::uint64_t ModuleMixer::FramesRendered() const {
    std::lock_guard guard(lock_);
    return rendered_;
}

double ModuleMixer::SongSeconds() const {
    std::lock_guard guard(lock_);
    return module_ ? module_->get_duration_seconds() : 0;
}

platform::MusicPosition ModuleMixer::PositionAt(std::uint64_t frame) const {
    std::lock_guard guard(lock_);
    if (rendered_ == 0) return current_;
    const std::uint64_t newest = (rendered_ - 1) / BlockFrames;
    // After 640000 frames the newest block is 9999 and the oldest kept 5904. Frame 64, in block 1,
    // is then answered from block 5904, and a frame not yet rendered from block 9999.
    const std::uint64_t oldest = newest >= KeptBlocks ? newest - (KeptBlocks - 1) : 0;
    const std::uint64_t block = std::clamp<std::uint64_t>(frame / BlockFrames, oldest, newest);
    return stamps_[block % KeptBlocks];
}

}  // namespace backend
