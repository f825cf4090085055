#include "platform/music_kit.h"

int LoadSoundDriver(const std::string& fileName, std::uint32_t fileOffset, int rate, int bufferSize,
                    std::uint16_t& basePort, std::uint8_t& irq, std::uint8_t& dma) {
    return Kit().LoadSoundDriver(fileName, fileOffset, rate, bufferSize, basePort, irq, dma);
}
bool EmsPresent() { return Kit().EmsPresent(); }
int LoadModule(int moduleFd, std::uint32_t fileOffset, std::uint16_t& useEms, ModuleHeaderBytes& header) {
    return Kit().LoadModule(moduleFd, fileOffset, useEms, header);
}
std::uint16_t StartOutput(std::uint16_t channels, std::uint16_t amplify) {
    return Kit().StartOutput(channels, amplify);
}
void StartMusic() { Kit().StartMusic(); }
std::uint8_t MusicOrderQuery(std::uint8_t channel) { return Kit().MusicOrderQuery(channel); }
std::uint8_t MusicRowQuery() { return Kit().MusicRowQuery(); }
std::uint8_t MusicLoopQuery(std::uint8_t channel) { return Kit().MusicLoopQuery(channel); }
void StopMusic() { Kit().StopMusic(); }
void StopOutput() { Kit().StopOutput(); }
void FreeModule() { Kit().FreeModule(); }
void FreeSoundDriver() { Kit().FreeSoundDriver(); }
