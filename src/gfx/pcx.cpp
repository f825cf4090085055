#include "gfx/pcx.h"

#include <memory>

#include "platform/files.h"

Palette PcxPalette{};

namespace {
constexpr std::size_t PcxBufferSize = 10000;
constexpr std::int32_t HeaderSize = 128;
constexpr std::int32_t TrailerSize = 769;  // marker byte and palette

// The loader's state, reset at the start of every picture and kept across buffer loads.
std::uint8_t* PcxBuffer = nullptr;
std::int32_t PcxCount = 0;
std::uint16_t PcxOffset = 0;
std::uint8_t PcxPending = 0;

void PutRun(Page& page, std::uint8_t value, int times) {
    for (int k = 0; k < times; ++k) page[PcxOffset++] = value;
}

// Decodes the first PcxCount bytes of the buffer. A count byte that ends the buffer leaves its
// run pending for the first byte of the next load.
void DecodePcxBlock(Page& page) {
    std::int32_t i = 0;
    if (PcxPending != 0 && i < PcxCount) {
        PutRun(page, PcxBuffer[i++], PcxPending);
        PcxPending = 0;
    }
    while (i < PcxCount) {
        const std::uint8_t b = PcxBuffer[i++];
        if (b < 0xC0) {
            page[PcxOffset++] = b;
            continue;
        }
        const auto n = static_cast<std::uint8_t>(b & 0x3F);
        if (i == PcxCount) {
            PcxPending = n;
            break;
        }
        PutRun(page, PcxBuffer[i++], n);
    }
}
}  // namespace

bool FileExists(const std::string& name) { return platform::FileCanBeOpened(name); }

void LoadPcx(const std::string& name, Page& page, bool blankPalette) {
    if (!FileExists(name)) return;
    PcxOffset = 0;
    PcxPending = 0;
    if (blankPalette)
        for (int i = 0; i <= 255; ++i) SetDacColour(static_cast<std::uint8_t>(i), 0, 0, 0);

    platform::InputFile file;
    platform::CheckIo(file.Open(name));
    const std::int64_t fileSize = file.Size();
    const auto palettePos = static_cast<std::int32_t>(fileSize - TrailerSize);
    // Too short for a header, a marker and a palette: a picture without pixels.
    if (palettePos < HeaderSize) {
        platform::CheckIo(file.Close());
        return;
    }

    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[PcxBufferSize]);
    PcxBuffer = buffer.get();
    file.ReadExact(PcxBuffer, HeaderSize);
    std::int32_t pos = HeaderSize;
    for (;;) {
        std::size_t got = 0;
        platform::CheckIo(file.Read(PcxBuffer, PcxBufferSize, got));
        pos += static_cast<std::int32_t>(got);
        PcxCount = static_cast<std::int32_t>(got);
        if (pos > palettePos) PcxCount -= pos - palettePos;
        DecodePcxBlock(page);
        const bool endOfFile = got < PcxBufferSize || pos >= fileSize;
        if (endOfFile || pos >= palettePos) break;
    }

    platform::CheckIo(file.Seek(palettePos));
    std::uint8_t marker;
    file.ReadExact(&marker, 1);
    file.ReadExact(PcxPalette.data(), PcxPalette.size());
    platform::CheckIo(file.Close());
    for (auto& c : PcxPalette) c = static_cast<std::uint8_t>(c >> 2);
    PcxBuffer = nullptr;
}
