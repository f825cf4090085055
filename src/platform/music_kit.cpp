/*
 * Passes the kit's free functions on to the MusicKit object that TheKit() returns, so callers name
 * no object and a test double can take its place. The object is looked up again on each call and
 * no state is kept here. Return values and the port, IRQ, DMA, EMS and header references go
 * straight through, so their meaning is the installed kit's own.
 */
#include "platform/music_kit.h"

namespace platform {

int LoadSoundDriver(const std::string& fileName, std::uint32_t fileOffset, int rate, int bufferSize,
                    std::uint16_t& basePort, std::uint8_t& irq, std::uint8_t& dma) {
    return TheKit().LoadSoundDriver(fileName, fileOffset, rate, bufferSize, basePort, irq, dma);
}
bool EmsPresent() { return TheKit().EmsPresent(); }
int LoadModule(int moduleFd, std::uint32_t fileOffset, std::uint16_t& useEms, ModuleHeaderBytes& header) {
    return TheKit().LoadModule(moduleFd, fileOffset, useEms, header);
}
std::uint16_t StartOutput(std::uint16_t channels, std::uint16_t amplify) {
    return TheKit().StartOutput(channels, amplify);
}
void StartMusic() { TheKit().StartMusic(); }
std::uint8_t MusicOrderQuery(std::uint8_t channel) { return TheKit().MusicOrderQuery(channel); }
std::uint8_t MusicRowQuery() { return TheKit().MusicRowQuery(); }
std::uint8_t MusicLoopQuery(std::uint8_t channel) { return TheKit().MusicLoopQuery(channel); }
void StopMusic() { TheKit().StopMusic(); }
void StopOutput() { TheKit().StopOutput(); }
void FreeModule() { TheKit().FreeModule(); }
void FreeSoundDriver() { TheKit().FreeSoundDriver(); }

}  // namespace platform
