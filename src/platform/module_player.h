#pragma once
// What the music kit asks of the module renderer: load a GDM module, start and stop its music,
// render it as interleaved stereo 16-bit PCM, and say which song position a rendered frame belongs
// to, so that the music can be asked where it is at the frame being heard rather than at the frame
// being mixed. Rendering may run on an audio thread while the questions come from the program's.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kit_results.h"

namespace platform {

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

class ModulePlayer {
public:
    virtual ~ModulePlayer() = default;

    virtual void Configure(const MixSettings& settings) = 0;
    // A new stream at this rate: frames count from 0 again.
    virtual void BeginStream(int rate) = 0;

    // ModuleLoaded, ModuleCorrupt when the file is not a module the renderer can play, or
    // ModuleNoMemory.
    virtual int Load(std::span<const std::uint8_t> file) = 0;
    virtual void Free() = 0;
    virtual void StartMusic() = 0;  // from order 0
    virtual void StopMusic() = 0;   // silence from here on; the position stays where the music stopped

    // Fills frames stereo frames (2·frames samples): music while it plays, silence otherwise.
    virtual void Render(std::int16_t* out, std::size_t frames) = 0;

    virtual std::uint64_t FramesRendered() const = 0;
    // How long the loaded song plays from order 0 to its end; 0 when no song is loaded.
    virtual double SongSeconds() const = 0;
    // The position of the block that holds the frame; the oldest kept or the newest rendered when
    // the frame lies outside what is kept.
    virtual MusicPosition PositionAt(std::uint64_t frame) const = 0;
};

}  // namespace platform
