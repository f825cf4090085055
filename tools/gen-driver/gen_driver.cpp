// Writes our Gravis Ultrasound driver file (gus.mse) to argv[1]. The layout is described beside
// its reader in src/sound/driver_file.h.
//
// What the driver holds: the card found at base port 220h, IRQ 11, DMA 1 (the card's factory
// settings); the usual mixing rates up to 48 kHz; buffers of 256 to 4096 frames; linear
// interpolation, as the card's own voices interpolate; full stereo separation; soft volume ramps.
#include <cstdio>

#include "sound/driver_file.h"

namespace {
DriverImage GravisUltrasoundDriver() {
    DriverImage d;
    d.device = DriverDeviceGravisUltrasound;
    d.deviceName = "Gravis Ultrasound";
    d.detectedPort = 0x220;
    d.detectedIrq = 11;
    d.detectedDma = 1;
    d.rates = {11025, 22050, 32000, 44100, 48000};
    d.minBufferFrames = 256;
    d.maxBufferFrames = 4096;
    d.interpolationTaps = 2;
    d.stereoSeparation = 100;
    d.volumeRamping = 2;
    d.masterGainMillibel = 0;
    return d;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-driver OUTPUT\n");
        return 2;
    }
    const auto bytes = EncodeDriverImage(GravisUltrasoundDriver());
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
