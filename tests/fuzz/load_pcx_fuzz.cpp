// libFuzzer target: any byte string as a PCX picture. The loader must stay inside the page and
// decode exactly what a plain reading of the run-length rule gives: the bytes between the 128-byte
// header and the 769-byte trailer, read in 10000-byte loads, where a count byte of C0h that ends a
// load leaves no run pending; the palette is the last 768 bytes shifted to six bits. Files too
// short to hold a header and a trailer leave the page and the palette as they were.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz_input.h"
#include "gfx/pcx.h"
#include "platform/dac.h"
#include "platform/halt.h"

namespace {
constexpr std::size_t kHeader = 128;
constexpr std::size_t kTrailer = 769;
constexpr std::size_t kLoad = 10000;

std::unique_ptr<MemoryFile> gFile;
std::unique_ptr<Page> gPage, gExpected;

void Expect(const std::uint8_t* data, std::size_t size, Page& page) {
    if (size < kHeader + kTrailer) return;
    const std::size_t end = size - kTrailer;
    std::uint16_t out = 0;
    for (std::size_t i = kHeader; i < end;) {
        const std::uint8_t b = data[i++];
        if (b < 0xC0) {
            page[out++] = b;
            continue;
        }
        const bool endsLoad = (i - kHeader) % kLoad == 0;
        if ((b & 0x3F) == 0 && endsLoad) continue;
        if (i == end) break;
        const std::uint8_t value = data[i++];
        for (int k = 0; k < (b & 0x3F); ++k) page[out++] = value;
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFile = std::make_unique<MemoryFile>("picture");
    gPage = std::make_unique<Page>();
    gExpected = std::make_unique<Page>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gFile->Fill(data, size);
    // A page with something in it, so that bytes the loader must not touch are seen to stay.
    for (int o = 0; o < 65536; ++o) gPage->bytes[o] = static_cast<std::uint8_t>(o * 7 + size);
    *gExpected = *gPage;
    Expect(data, size, *gExpected);
    Palette before = PcxPalette;
    const bool blank = size & 1;
    try {
        LoadPcx(gFile->Path(), *gPage, blank);
    } catch (const platform::ProgramHalt&) {
        std::abort();  // a file that can be read never halts the loader
    }
    if (gPage->bytes != gExpected->bytes) std::abort();
    if (size >= kHeader + kTrailer)
        for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(data[size - 768 + i] >> 2);
    if (PcxPalette != before) std::abort();
    if (blank)
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                if (platform::TheDac().Component(i, c) != 0) std::abort();
    return 0;
}
