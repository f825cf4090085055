#include "sound/real_music_kit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/halt.h"
#include "platform/interrupt.h"
#include "platform/keyboard.h"
#include "sound/driver_file.h"

namespace {
int NearestRate(const DriverImage& driver, int asked) {
    int best = static_cast<int>(driver.rates.front());
    for (std::uint32_t r : driver.rates)
        if (std::abs(static_cast<int>(r) - asked) < std::abs(best - asked)) best = static_cast<int>(r);
    return best;
}

// A power of two, within what the driver takes.
int BufferFrames(const DriverImage& driver, int bufferBytes) {
    int frames = driver.minBufferFrames;
    while (frames * 2 <= bufferBytes / 4 && frames * 2 <= driver.maxBufferFrames) frames *= 2;
    return frames;
}

// The largest module the kit takes: what a DOS machine's expanded memory (32 MB) could hold.
constexpr std::size_t LargestModule = std::size_t{32} << 20;

// The GDM identification: "GDM" FEh at the start, "GMFS" at 71 (when the file reaches that far).
bool IsGdm(const std::vector<std::uint8_t>& file) {
    if (file.size() < 4 || std::memcmp(file.data(), "GDM\xFE", 4) != 0) return false;
    return file.size() < 75 || std::memcmp(file.data() + 71, "GMFS", 4) == 0;
}
}  // namespace

int RealMusicKit::LoadSoundDriver(const std::string& fileName, std::uint32_t fileOffset, int rate,
                                  int bufferSize, std::uint16_t& basePort, std::uint8_t& irq,
                                  std::uint8_t& dma) {
    FreeSoundDriver();
    DriverImage driver;
    if (const int code = ReadDriverImage(fileName, fileOffset, driver)) return code;
    // Nothing to probe: detection finds the card where its driver says it sits.
    if (basePort == platform::DetectPort) basePort = driver.detectedPort;
    if (irq == platform::DetectIrqDma) irq = driver.detectedIrq;
    if (dma == platform::DetectIrqDma) dma = driver.detectedDma;

    platform::AudioOutput& output = output_;
    mixer_.Configure({driver.interpolationTaps, driver.stereoSeparation, driver.volumeRamping,
                      driver.masterGainMillibel});
    bool opened = false;
    try {
        opened = output.Open(NearestRate(driver, rate * 1000), BufferFrames(driver, bufferSize), mixer_);
    } catch (const std::bad_alloc&) {
        return platform::DriverNoMixingMemory;
    }
    if (!opened) {
        // A Ctrl-C while the device was being reached gave the attempt up: the program ends as
        // for one while a key is asked for, since nothing failed.
        if (platform::InterruptRequested()) platform::Halt(platform::InterruptExitCode);
        return platform::DriverDeviceSilent;
    }
    mixer_.BeginStream(output.Rate());
    open_ = &output;
    return platform::DriverLoaded;
}

int RealMusicKit::LoadModule(int moduleFd, std::uint32_t fileOffset, std::uint16_t&,
                             platform::ModuleHeaderBytes& header) {
    std::vector<std::uint8_t> file;
    if (!platform::ReadAllFrom(moduleFd, fileOffset, LargestModule + 1, file)) return platform::ModuleCorrupt;
    if (file.size() > LargestModule) return platform::ModuleNoMemory;
    if (!IsGdm(file)) return platform::ModuleBadFormatId;
    if (file.size() < header.size()) return platform::ModuleCorrupt;
    std::copy_n(file.begin(), header.size(), header.begin());
    return mixer_.Load(file);
}

std::uint16_t RealMusicKit::StartOutput(std::uint16_t, std::uint16_t) {
    if (!open_) return 0;
    open_->Start();
    return static_cast<std::uint16_t>(open_->Rate());
}

platform::MusicPosition RealMusicKit::Heard() {
    if (!open_) return {};
    const auto heard = static_cast<std::int64_t>(open_->HeardFrame());
    const std::int64_t delay = static_cast<std::int64_t>(delayMs_) * open_->Rate() / 1000;
    const std::int64_t ahead = lookAheadNs_ * open_->Rate() / 1000000000;
    answered_ = mixer_.PositionAt(static_cast<std::uint64_t>(std::max<std::int64_t>(0, heard + ahead - delay)));
    answeredNs_ = platform::TheClock().Nanoseconds();
    if (firstAnsweredNs_ == 0) firstAnsweredNs_ = answeredNs_;
    return answered_;
}

// The channel argument 255 asks for the position; the program passes nothing else.
std::uint8_t RealMusicKit::MusicOrderQuery(std::uint8_t) { return Heard().order; }
std::uint8_t RealMusicKit::MusicRowQuery() { return Heard().row; }
std::uint8_t RealMusicKit::MusicLoopQuery(std::uint8_t) { return Heard().loop; }

void RealMusicKit::StopOutput() {
    if (open_) open_->Stop();
}

void RealMusicKit::FreeSoundDriver() {
    if (!open_) return;
    open_->Close();
    open_ = nullptr;
}
