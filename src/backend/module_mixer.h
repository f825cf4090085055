#pragma once
// The module player on libopenmpt. It remembers, for every block of BlockFrames frames, the song
// position the block starts at. Rendering runs on the output's thread, the questions on the
// program's; one lock covers both.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>

#include "platform/module_player.h"

namespace openmpt {
class module;
}

namespace backend {

class ModuleMixer : public platform::ModulePlayer {
public:
    static constexpr int BlockFrames = 64;
    // How far back positions are kept: about 6 s at 44.1 kHz, far more than any output lags.
    static constexpr int KeptBlocks = 4096;

    // PositionsOnly mixes every channel muted: silence, at a quarter of the cost, with the same
    // positions at the same frames as the sound, for a program that needs the song's timing on one
    // thread while its sound is mixed on another.
    enum class Mixing { Sound, PositionsOnly };
    explicit ModuleMixer(Mixing mixing = Mixing::Sound);
    ~ModuleMixer() override;

    void Configure(const platform::MixSettings& settings) override;
    void BeginStream(int rate) override;

    int Load(std::span<const std::uint8_t> file) override;
    void Free() override;
    void StartMusic() override;
    void StopMusic() override;

    void Render(std::int16_t* out, std::size_t frames) override;

    std::uint64_t FramesRendered() const override;
    double SongSeconds() const override;
    platform::MusicPosition PositionAt(std::uint64_t frame) const override;

private:
    void RenderMusic(std::int16_t* out, std::size_t frames);
    void Stamp();

    const Mixing mixing_;
    mutable std::mutex lock_;
    std::ostream silentLog_{nullptr};  // libopenmpt's warnings go nowhere
    std::unique_ptr<openmpt::module> module_;
    platform::MixSettings settings_;
    int rate_ = 44100;
    bool playing_ = false;
    bool ended_ = false;
    platform::MusicPosition current_;
    std::uint64_t rendered_ = 0;
    std::array<platform::MusicPosition, KeptBlocks> stamps_{};
};

}  // namespace backend
