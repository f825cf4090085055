// libFuzzer target: any byte string as a sound-device driver file. Read from a file at an offset,
// the driver must give the same answer as the same bytes decoded in memory; a driver that is
// accepted must encode to a file that reads back as itself. Inputs of even length get the CRC
// their length field asks for, so that the checks behind it see fields a mutation changed.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/little_endian.h"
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
    std::vector<std::uint8_t> driver(data, data + size);
    if (size % 2 == 0 && size >= 124) {
        const std::size_t length = platform::GetLe16(driver, 68);
        if (length >= 124 && length <= size)
            platform::PutLe32(driver, length - 4, Crc32(std::span(driver).first(length - 4)));
    }
    // The driver behind a few bytes of something else, as the kit reads it from inside a larger file.
    const std::size_t offset = size % 7;
    std::vector<std::uint8_t> file(offset, 0xA5);
    file.insert(file.end(), driver.begin(), driver.end());
    gFile->Fill(file.data(), file.size());

    DriverImage fromFile, inMemory;
    const int code = ReadDriverImage(gFile->Path(), static_cast<std::uint32_t>(offset), fromFile);
    if (code != 0 && code != 10 && code != 11) std::abort();
    if (DecodeDriverImage(driver, inMemory) != code) std::abort();
    if (code != 0) return 0;
    const std::vector<std::uint8_t> encoded = EncodeDriverImage(fromFile);
    if (encoded != EncodeDriverImage(inMemory)) std::abort();
    DriverImage again;
    if (DecodeDriverImage(encoded, again) != 0 || EncodeDriverImage(again) != encoded) std::abort();
    return 0;
}
