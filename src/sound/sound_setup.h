#pragma once
// The sound-device dialogue, driver start, module loading and playback control.
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/music_kit.h"

// Hint line, device menu and (without autodetection) the port, IRQ and DMA menus; starts the
// driver unless no sound was chosen.
void SetupSound();
// Loads the module, deletes its file and starts the music.
void LoadMusicModule(const std::string& fileName);
void StopMusicPlayback();
void ReleaseSoundDriver();

// The steps of the dialogue: one menu each, one key each.
std::string SelectSoundDevice();  // sets NoSound for "Nosound"
std::uint16_t SelectBasePort();
std::uint8_t SelectIrq();
std::uint8_t SelectDma();
// Empty line, the message, exit code 0.
[[noreturn]] void SoundFatal(const std::string& message);

// What the dialogue chose and the kit answered; DetectPort and DetectIrqDma ask the kit to detect
// the item.
extern std::string DriverFile;
extern std::uint16_t BasePort;
extern std::uint8_t Irq;
extern std::uint8_t Dma;
extern std::uint16_t UseEms;
extern platform::InputFile ModuleFile;  // handed to the kit, never closed here
extern platform::ModuleHeaderBytes ModuleHeader;
extern std::uint16_t ChannelCount;
