#pragma once
// Renders the loaded module into interleaved stereo 16-bit PCM for an audio output, and remembers,
// for every block of BlockFrames frames, the song position the block starts at, so that the music
// can be asked where it is at the frame being heard rather than at the frame being mixed.
//
// Rendering runs on the output's thread, the questions on the program's; one lock covers both.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>

namespace openmpt {
class module;
}

struct MusicPosition {
    std::uint8_t order = 0;
    std::uint8_t row = 0;
    std::uint8_t loop = 0;  // non-zero once the song has played past its last order
};

struct MixSettings {
    int interpolationTaps = 0;
    int stereoSeparation = 100;
    int volumeRamping = -1;
    int masterGainMillibel = 0;
};

class ModuleMixer {
public:
    static constexpr int BlockFrames = 64;
    // How far back positions are kept: about 6 s at 44.1 kHz, far more than any output lags.
    static constexpr int KeptBlocks = 4096;

    ModuleMixer();
    ~ModuleMixer();

    void Configure(const MixSettings& settings);
    // A new stream at this rate: frames count from 0 again.
    void BeginStream(int rate);

    // 0, 1 when the file is not a module libopenmpt can play, 4 when memory runs out.
    int Load(std::span<const std::uint8_t> file);
    void Free();
    void StartMusic();  // from order 0
    void StopMusic();   // silence from here on; the position stays where the music stopped

    // Fills frames stereo frames (2·frames samples): music while it plays, silence otherwise.
    void Render(std::int16_t* out, std::size_t frames);

    std::uint64_t FramesRendered() const;
    // How long the loaded song plays from order 0 to its end; 0 when no song is loaded.
    double SongSeconds() const;
    // The position of the block that holds the frame; the oldest kept or the newest rendered when
    // the frame lies outside what is kept.
    MusicPosition PositionAt(std::uint64_t frame) const;

private:
    void RenderMusic(std::int16_t* out, std::size_t frames);
    void Stamp();

    mutable std::mutex lock_;
    std::ostream silentLog_{nullptr};  // libopenmpt's warnings go nowhere
    std::unique_ptr<openmpt::module> module_;
    MixSettings settings_;
    int rate_ = 44100;
    bool playing_ = false;
    bool ended_ = false;
    MusicPosition current_;
    std::uint64_t rendered_ = 0;
    std::array<MusicPosition, KeptBlocks> stamps_{};
};
