/*
 * Asks the user for the sound device, starts its driver, and loads, plays and stops the music
 * module. SetupSound comes first and leaves its results in the globals below; LoadMusicModule then
 * uses UseEms and fills ModuleHeader and ChannelCount. Each menu turns a single key into a value,
 * and a key outside the port, IRQ or DMA list selects detection. Kit failures become a message and
 * end the program through SoundFatal. StopMusicPlayback leaves the driver loaded;
 * ReleaseSoundDriver or the exit handler frees it.
 */
#include "sound/sound_setup.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "platform/console.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "showdata/settings.h"
#include "sound/music.h"

std::string DriverFile;
// The detection markers are also inputs to the driver load, which takes these three by reference
// and can replace a marker with the value found.
std::uint16_t BasePort = platform::DetectPort;
std::uint8_t Irq = platform::DetectIrqDma;
std::uint8_t Dma = platform::DetectIrqDma;
std::uint16_t UseEms = 0;
platform::InputFile ModuleFile;
platform::ModuleHeaderBytes ModuleHeader{};
std::uint16_t ChannelCount = 0;

namespace {
// The pan map takes bytes 81 to 112 of the module header, one per channel; 0xFF marks a channel
// that is not used.
constexpr std::size_t PanMapOffset = 81;
constexpr std::size_t PanMapLength = 32;
constexpr std::uint8_t ChannelUnused = 0xFF;

// An empty line, the title, the entries, then one key without echo.
int AskMenu(std::string_view title, std::initializer_list<std::string_view> entries) {
    platform::WriteLn();
    platform::WriteLn(title);
    for (std::string_view entry : entries) platform::WriteLn(entry);
    return platform::ReadKey();
}

// The key's position among '1'.., or -1.
int MenuChoice(int key, std::size_t choices) {
    // Key '3' gives 2; a key below '1' gives a negative index and falls out with those past the
    // last choice.
    const int index = key - '1';
    return index >= 0 && index < static_cast<int>(choices) ? index : -1;
}

// Returns nullptr for a code without a message, DriverLoaded among them, which SetupSound takes as
// leave to go on.
const char* DriverMessage(int code) {
    switch (code) {
        case platform::DriverPortDetectionFailed: return "Base I/O address autodetection failure";
        case platform::DriverIrqDetectionFailed: return "IRQ level autodetection failure";
        case platform::DriverDmaDetectionFailed: return "DMA channel autodetection failure";
        case platform::DriverDmaNotSupported: return "DMA channel not supported";
        case platform::DriverDeviceSilent: return "Sound device does not respond";
        case platform::DriverMemoryBlocksDestroyed: return "Memory control blocks destroyed";
        case platform::DriverNoMixingMemory: return "Insufficient memory for mixing buffers";
        case platform::DriverNoFileMemory: return "Insufficient memory for MSE file";
        case platform::DriverBadIdentification: return "MSE has invalid identification string";
        case platform::DriverReadFailure: return "MSE disk read failure";
        case platform::DriverMvsoundMissing: return "MVSOUND.SYS not loaded";
        default: return nullptr;
    }
}

// Works as DriverMessage does: nullptr lets LoadMusicModule continue.
const char* ModuleMessage(int code) {
    switch (code) {
        case platform::ModuleCorrupt: return "Module is corrupt";
        case platform::ModuleTypeUnknown: return "Could not autodetect module type (N/A)";
        case platform::ModuleBadFormatId: return "Bad file format ID string";
        case platform::ModuleNoMemory: return "Insufficient memory to load module";
        case platform::ModuleCannotUnpack: return "Can not unpack samples";
        case platform::ModuleAdlibUnsupported: return "AdLib instruments not supported";
        default: return nullptr;
    }
}
}  // namespace

std::string SelectSoundDevice() {
    const int key = AskMenu(" Select Your ZiNGoS Sound Card: ",
                            {"   1. Gravis Ultrasound",
                             "   2. Sound Bl\x91ster 1.0   (not in compo ver)",
                             "   3. Sound Bl\x91ster 2.0   (not in compo ver)",
                             "   4. Sound Bl\x91ster Pro   (not in compo ver)",
                             "   5. Sound Bl\x91ster 16    (not in compo ver)",
                             "   6. Pro Audio Spectrum  (not in compo ver, ai ai ai!)",
                             "   7. Nosound"});
    switch (key) {
        // This driver is looked for in the temporary directory, the others by bare name. TempDir
        // must be set by now and end with '/', as the name is simply appended.
        case '1': return TempDir + "GUS.MSE";
        case '2': return "SB1X.MSE";
        case '3': return "SB2X.MSE";
        case '4': return "SBPRO.MSE";
        case '5': return "SB16.MSE";
        case '6': return "PAS.MSE";
        // The empty name is not used in this case, because SetupSound returns on NoSound before it
        // loads a driver.
        case '7': NoSound = true; return {};
        // No driver of that name: the driver load reports that it cannot read it.
        default: return {};
    }
}

std::uint16_t SelectBasePort() {
    const int key = AskMenu(" Select Base I/O Address: ",
                            {"   1. 210h", "   2. 220h", "   3. 230h", "   4. 240h", "   5. 250h",
                             "   6. 260h", "   Any other key for auto-detect."});
    const int choice = MenuChoice(key, 6);
    // The ports lie 10h apart, so key '4' has index 3 and gives 210h + 30h = 240h.
    return choice < 0 ? platform::DetectPort : static_cast<std::uint16_t>(0x210 + 0x10 * choice);
}

std::uint8_t SelectIrq() {
    static constexpr std::array<std::uint8_t, 6> IrqChoices{2, 3, 5, 7, 11, 12};
    const int key = AskMenu(" Select your ZiNGoS IRQ: ",
                            {"   1. IRQ 2", "   2. IRQ 3", "   3. IRQ 5", "   4. IRQ 7", "   5. IRQ 11",
                             "   6. IRQ 12", "   Any other ZiNGo key for auto-detect."});
    const int choice = MenuChoice(key, IrqChoices.size());
    // The IRQ numbers are not evenly spaced, hence the table: key '5' has index 4 and gives IRQ
    // 11. The table must keep the order of the menu lines.
    return choice < 0 ? platform::DetectIrqDma : IrqChoices[choice];
}

std::uint8_t SelectDma() {
    static constexpr std::array<std::uint8_t, 4> DmaChoices{1, 2, 3, 5};
    const int key = AskMenu(" Select the ZiNGo DMA Channel: ",
                            {"   1. DMA Channel 1", "   2. DMA Channel 2", "   3. DMA Channel 3",
                             "   4. DMA Channel 5", "   Any other ZiNGo key for auto-detect."});
    const int choice = MenuChoice(key, DmaChoices.size());
    // Key '4' has index 3 and gives channel 5, not 4.
    return choice < 0 ? platform::DetectIrqDma : DmaChoices[choice];
}

void SoundFatal(const std::string& message) {
    platform::WriteLn();
    platform::WriteLn(message);
    platform::Halt(0);
}

void SetupSound() {
    platform::WriteLn("If soundcard is not detected, please write \"DEMO -S\"");
    DriverFile = SelectSoundDevice();
    // Set back to detection before the menus, so that values from an earlier call do not reach the
    // driver load.
    BasePort = platform::DetectPort;
    Irq = platform::DetectIrqDma;
    Dma = platform::DetectIrqDma;
    // Leaves before any kit call, so without sound no driver is loaded and no exit handler added.
    if (NoSound) return;
    if (!AutoDetectSound) {
        BasePort = SelectBasePort();
        Irq = SelectIrq();
        Dma = SelectDma();
    }
    // Asks for 45 kHz and a buffer of 4096 bytes. In RealMusicKit that is at most 4096 / 4 = 1024
    // stereo frames, unless the driver's smallest buffer is larger.
    const int code = platform::LoadSoundDriver(DriverFile, 0, 45, 4096, BasePort, Irq, Dma);
    if (const char* message = DriverMessage(code)) SoundFatal(message);
    // Added after the load has succeeded, so the driver is released however the program ends
    // through its exit handlers. In RealMusicKit a second release does nothing.
    platform::AddExitHandler(platform::FreeSoundDriver);
    UseEms = platform::EmsPresent() ? 1 : 0;
}

// Needs a loaded driver, so SetupSound must have run without choosing "Nosound"; NoSound is not
// tested here.
void LoadMusicModule(const std::string& fileName) {
    if (ModuleFile.Open(fileName) != 0) SoundFatal("Module does not exist");
    const int code = platform::LoadModule(ModuleFile.Descriptor(), 0, UseEms, ModuleHeader);
    if (const char* message = ModuleMessage(code)) SoundFatal(message);
    // The file is deleted after the kit has loaded it; when the load fails, SoundFatal has already
    // ended the program and the file stays.
    platform::CheckIo(platform::EraseFile(fileName));
    // Counts the pan bytes that are not 0xFF: 24 unused entries out of 32 give 8 channels. This
    // relies on the header that LoadModule has just filled.
    ChannelCount = static_cast<std::uint16_t>(
        std::count_if(ModuleHeader.begin() + PanMapOffset, ModuleHeader.begin() + PanMapOffset + PanMapLength,
                      [](std::uint8_t pan) { return pan != ChannelUnused; }));
    // The output is started before the music, with the default amplification of 0.
    platform::StartOutput(ChannelCount, 0);
    platform::StartMusic();
}

void StopMusicPlayback() {
    // The order matters: the music falls silent, then the output stops asking for samples, and
    // then the module they were rendered from is freed.
    platform::StopMusic();
    platform::StopOutput();
    platform::FreeModule();
}

void ReleaseSoundDriver() { platform::FreeSoundDriver(); }
