#pragma once
// Our music kit: the driver file says how to mix, a module player renders the GDM module, and an
// audio output (the sound device, or a virtual sink) plays it. The music questions answer for the
// frame being heard.
#include "platform/audio_output.h"
#include "platform/module_player.h"
#include "platform/music_kit.h"

class RealMusicKit : public platform::MusicKit {
public:
    // The kit plays through these two, which outlive it; the output is opened by LoadSoundDriver.
    RealMusicKit(platform::ModulePlayer& player, platform::AudioOutput& output) : mixer_(player), output_(output) {}

    // rate is in kHz (45 asks for 45 kHz) and is taken to the nearest rate the driver lists; the
    // device may then give its own. bufferSize is in bytes of 16-bit stereo. An output that cannot
    // be opened for want of memory is code 8, as mixing buffers the driver found no memory for;
    // one given up for a Ctrl-C ends the program as a Ctrl-C while a key is asked for does.
    int LoadSoundDriver(const std::string& fileName, std::uint32_t fileOffset, int rate, int bufferSize,
                        std::uint16_t& basePort, std::uint8_t& irq, std::uint8_t& dma) override;
    bool EmsPresent() override { return false; }
    int LoadModule(int moduleFd, std::uint32_t fileOffset, std::uint16_t& useEms,
                   platform::ModuleHeaderBytes& header) override;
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
    // How much later than the output reports the sound is heard (a wireless speaker, say); the
    // answers move back by as much.
    void SetAudioDelay(int milliseconds) { delayMs_ = milliseconds; }
    // Answers for the sound heard this much after the question: the picture drawn from the answer
    // reaches the screen then.
    void SetLookAheadNs(std::int64_t ns) { lookAheadNs_ = ns; }
    // The position the last music question was answered from, and when (the machine's clock, ns).
    platform::MusicPosition LastAnswered() const { return answered_; }
    std::int64_t LastAnsweredNs() const { return answeredNs_; }
    // When the first question since StartAnswering was answered; 0 while there was none.
    std::int64_t FirstAnsweredNs() const { return firstAnsweredNs_; }
    void StartAnswering() { firstAnsweredNs_ = 0; }

    // The output while a driver is loaded, else nullptr.
    platform::AudioOutput* Output() const { return open_; }

private:
    platform::MusicPosition Heard();

    platform::ModulePlayer& mixer_;
    platform::AudioOutput& output_;
    platform::AudioOutput* open_ = nullptr;
    int delayMs_ = 0;
    std::int64_t lookAheadNs_ = 0;
    platform::MusicPosition answered_;
    std::int64_t answeredNs_ = 0;
    std::int64_t firstAnsweredNs_ = 0;
};
