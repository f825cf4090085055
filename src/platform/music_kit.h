#pragma once
// The music kit: a loadable sound-device driver that plays a GDM module in the background. The
// operations are free functions under the kit's names; behind them sits one MusicKit object, the
// real one (libopenmpt rendering into an audio output) or a double in tests.
#include <array>
#include <cstdint>
#include <string>

#include "platform/kit_results.h"

namespace platform {

using ModuleHeaderBytes = std::array<std::uint8_t, 157>;

// The port, IRQ and DMA values that ask LoadSoundDriver to detect the item itself.
constexpr std::uint16_t DetectPort = 0xFFFF;
constexpr std::uint8_t DetectIrqDma = 0xFF;

class MusicKit {
public:
    virtual ~MusicKit() = default;
    virtual int LoadSoundDriver(const std::string& fileName, std::uint32_t fileOffset, int rate,
                                int bufferSize, std::uint16_t& basePort, std::uint8_t& irq,
                                std::uint8_t& dma) = 0;
    virtual bool EmsPresent() = 0;
    virtual int LoadModule(int moduleFd, std::uint32_t fileOffset, std::uint16_t& useEms,
                           ModuleHeaderBytes& header) = 0;
    virtual std::uint16_t StartOutput(std::uint16_t channels, std::uint16_t amplify) = 0;
    virtual void StartMusic() = 0;
    virtual std::uint8_t MusicOrderQuery(std::uint8_t channel) = 0;
    virtual std::uint8_t MusicRowQuery() = 0;
    virtual std::uint8_t MusicLoopQuery(std::uint8_t channel) = 0;
    virtual void StopMusic() = 0;
    virtual void StopOutput() = 0;
    virtual void FreeModule() = 0;
    virtual void FreeSoundDriver() = 0;
};

// The installed machine's kit (platform/machine.h).
MusicKit& TheKit();

int LoadSoundDriver(const std::string& fileName, std::uint32_t fileOffset, int rate, int bufferSize,
                    std::uint16_t& basePort, std::uint8_t& irq, std::uint8_t& dma);
bool EmsPresent();
int LoadModule(int moduleFd, std::uint32_t fileOffset, std::uint16_t& useEms, ModuleHeaderBytes& header);
std::uint16_t StartOutput(std::uint16_t channels, std::uint16_t amplify);
void StartMusic();
std::uint8_t MusicOrderQuery(std::uint8_t channel);
std::uint8_t MusicRowQuery();
std::uint8_t MusicLoopQuery(std::uint8_t channel);
void StopMusic();
void StopOutput();
void FreeModule();
void FreeSoundDriver();

// A kit double: answers the queries from positions a test sets, loads nothing.
class ScriptedMusicKit : public MusicKit {
public:
    std::uint8_t order = 0;
    std::uint8_t row = 0;
    std::uint8_t loop = 0;
    int queries = 0;  // every kit call counts

    int LoadSoundDriver(const std::string&, std::uint32_t, int, int, std::uint16_t&, std::uint8_t&,
                        std::uint8_t&) override { ++queries; return 0; }
    bool EmsPresent() override { ++queries; return false; }
    int LoadModule(int, std::uint32_t, std::uint16_t&, ModuleHeaderBytes&) override { ++queries; return 0; }
    std::uint16_t StartOutput(std::uint16_t, std::uint16_t) override { ++queries; return 0; }
    void StartMusic() override { ++queries; }
    std::uint8_t MusicOrderQuery(std::uint8_t) override { ++queries; return order; }
    std::uint8_t MusicRowQuery() override { ++queries; return row; }
    std::uint8_t MusicLoopQuery(std::uint8_t) override { ++queries; return loop; }
    void StopMusic() override { ++queries; }
    void StopOutput() override { ++queries; }
    void FreeModule() override { ++queries; }
    void FreeSoundDriver() override { ++queries; }
};

}  // namespace platform
