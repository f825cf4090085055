/*
 * Defines the run's settings with the values that hold until something changes them.
 */
#include "showdata/settings.h"

std::string TempDir;
bool AutoDetectSound = true;
bool NoSound = false;

const std::array<const char*, 11> MachineNames = {
    "686 13Mhz", "386 21Mhz", "486 27Mhz", "486 34Mhz",  "486 65Mhz",  "586 62Mhz",
    "586 79Mhz", "586 98Mhz", "286 117Mhz", "286 132Mhz", "586 14Mhz",
};
