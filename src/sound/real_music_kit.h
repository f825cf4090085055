#pragma once
// Our music kit: the driver file says how to mix, a module player renders the GDM module, and an
// audio output (the sound device, or a virtual sink) plays it. The music questions answer for the
// frame being heard.
#include "platform/audio_output.h"
#include "platform/module_player.h"
#include "platform/music_kit.h"

class RealMusicKit : public MusicKit {
public:
    // The kit plays through these two, which outlive it; the output is opened by LoadSoundDriver.
    RealMusicKit(ModulePlayer& player, AudioOutput& output) : mixer_(player), output_(output) {}

    // rate is in kHz (45 asks for 45 kHz) and is taken to the nearest rate the driver lists; the
    // device may then give its own. bufferSize is in bytes of 16-bit stereo.
    int LoadSoundDriver(const std::string& fileName, std::uint32_t fileOffset, int rate, int bufferSize,
                        std::uint16_t& basePort, std::uint8_t& irq, std::uint8_t& dma) override;
    bool EmsPresent() override { return false; }
    int LoadModule(int moduleFd, std::uint32_t fileOffset, std::uint16_t& useEms,
                   ModuleHeaderBytes& header) override;
    // Answers the mixing rate in Hz. libopenmpt mixes every channel the module has, so the channel
    // count and the amplification (0, the default) change nothing.
    std::uint16_t StartOutput(std::uint16_t channels, std::uint16_t amplify) override;
    void StartMusic() override { mixer_.StartMusic(); }
    std::uint8_t MusicOrderQuery(std::uint8_t channel) override;
    std::uint8_t MusicRowQuery() override;
    std::uint8_t MusicLoopQuery(std::uint8_t channel) override;
    void StopMusic() override { mixer_.StopMusic(); }
    void StopOutput() override;
    void FreeModule() override { mixer_.Free(); }
    void FreeSoundDriver() override;

    // How long the loaded module plays; 0 while none is loaded.
    double SongSeconds() const { return mixer_.SongSeconds(); }

    // The output while a driver is loaded, else nullptr.
    AudioOutput* Output() const { return open_; }

private:
    MusicPosition Heard();

    ModulePlayer& mixer_;
    AudioOutput& output_;
    AudioOutput* open_ = nullptr;
};
