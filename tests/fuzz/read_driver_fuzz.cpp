// libFuzzer target: any byte string as a sound-device driver file. Read from a file at an offset,
// the driver must give the same answer as the same bytes decoded in memory; a driver that is
// accepted must encode to a file that reads back as itself.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "sound/driver_file.h"

namespace {
std::unique_ptr<MemoryFile> gFile;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFile = std::make_unique<MemoryFile>("driver");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The driver behind a few bytes of something else, as the kit reads it from inside a larger file.
    const std::size_t offset = size % 7;
    std::vector<std::uint8_t> file(offset, 0xA5);
    file.insert(file.end(), data, data + size);
    gFile->Fill(file.data(), file.size());

    DriverImage fromFile, inMemory;
    const int code = ReadDriverImage(gFile->Path(), static_cast<std::uint32_t>(offset), fromFile);
    if (code != 0 && code != 10 && code != 11) std::abort();
    if (DecodeDriverImage({data, size}, inMemory) != code) std::abort();
    if (code != 0) return 0;
    const std::vector<std::uint8_t> encoded = EncodeDriverImage(fromFile);
    if (encoded != EncodeDriverImage(inMemory)) std::abort();
    DriverImage again;
    if (DecodeDriverImage(encoded, again) != 0 || EncodeDriverImage(again) != encoded) std::abort();
    return 0;
}
