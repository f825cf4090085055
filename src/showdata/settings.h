#pragma once
// What the command line and the sound dialogue decide for the whole run, and the names the mock
// machine line picks from: the program's road sets them, the effects and the sound code read them.
#include <array>
#include <string>

// Always ends with '/' once the options have been read and the files written (empty after the
// options when no directory option named one; the body then makes a private one).
extern std::string TempDir;
// Whether the sound kit detects the card's port, IRQ and DMA itself (no -s option).
extern bool AutoDetectSound;
// Set when the user chooses no sound: then nothing calls the kit and every part shows one frame.
extern bool NoSound;

// The mock machine line picks one of these.
extern const std::array<const char*, 11> MachineNames;
