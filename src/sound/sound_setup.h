#pragma once
// The sound-device dialogue, driver start, module loading and playback control.
#include <string>

// Hint line, device menu and (without autodetection) the port, IRQ and DMA menus; starts the
// driver unless no sound was chosen.
void SetupSound();
// Loads the module, deletes its file and starts the music.
void LoadMusicModule(const std::string& fileName);
void StopMusicPlayback();
void ReleaseSoundDriver();
