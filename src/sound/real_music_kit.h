#pragma once
// Our music kit: the driver file says how to mix, libopenmpt renders the GDM module, and an audio
// output (the sound device through a PulseAudio server or SDL2, or a virtual sink) plays it. The
// music questions answer for the frame being heard.
#include "backend/pulse_audio_output.h"
#include "sound/audio_output.h"
#include "sound/module_mixer.h"
#include "sound/music_kit.h"
#include "sound/sdl_audio_output.h"

class RealMusicKit : public MusicKit {
public:
    // The output the next LoadSoundDriver opens; nullptr: the sound device.
    void SetOutput(AudioOutput* output) { chosen_ = output; }
    // How much later than the output reports the sound is heard (a wireless speaker, say); the
    // answers move back by as much.
    void SetAudioDelay(int milliseconds) { delayMs_ = milliseconds; }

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

    // The position the last music question was answered from, and when (the program's clock, ns).
    MusicPosition LastAnswered() const { return answered_; }
    std::int64_t LastAnsweredNs() const { return answeredNs_; }

    // The output while a driver is loaded, else nullptr.
    AudioOutput* Output() const { return open_; }

private:
    MusicPosition Heard();
    AudioOutput* OpenOutput(int rate, int bufferFrames);

    ModuleMixer mixer_;
    // After the mixer, so that they are closed before the mixer goes.
    PulseAudioOutput server_;
    SdlAudioOutput device_;
    AudioOutput* chosen_ = nullptr;
    int delayMs_ = 0;
    MusicPosition answered_;
    std::int64_t answeredNs_ = 0;
    AudioOutput* open_ = nullptr;
};

// The kit behind the kit operations unless a test sets another (SetKit).
RealMusicKit& TheRealMusicKit();
