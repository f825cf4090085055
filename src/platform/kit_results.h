#pragma once
// The kit's result codes, as the sound dialogue reports them.

namespace platform {

// What LoadSoundDriver answers: 0 when the driver is loaded, else why not.
enum DriverResult : int {
    DriverLoaded = 0,
    DriverPortDetectionFailed = 1,
    DriverIrqDetectionFailed = 2,
    DriverDmaDetectionFailed = 3,
    DriverDmaNotSupported = 4,
    DriverDeviceSilent = 6,
    DriverMemoryBlocksDestroyed = 7,
    DriverNoMixingMemory = 8,
    DriverNoFileMemory = 9,
    DriverBadIdentification = 10,
    DriverReadFailure = 11,
    DriverMvsoundMissing = 12,
};

// What LoadModule answers: 0 when the module is loaded, else why not.
enum ModuleResult : int {
    ModuleLoaded = 0,
    ModuleCorrupt = 1,
    ModuleTypeUnknown = 2,
    ModuleBadFormatId = 3,
    ModuleNoMemory = 4,
    ModuleCannotUnpack = 5,
    ModuleAdlibUnsupported = 6,
};

}  // namespace platform
