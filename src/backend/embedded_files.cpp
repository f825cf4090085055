/*
 * Four asset files are placed in the read-only data section by the assembler at build time, each
 * between a start and an end symbol, and are found by name at run time. A table built on first use
 * pairs each name with a span over those bytes, so a lookup copies nothing and the data stays
 * valid as long as the program runs.
 */
#include "platform/embedded_files.h"

#include <cstring>

// The assets are assembled straight into the library image.
#define DEMO_INCBIN(sym, file)                                          \
    __asm__(".section .rodata\n"                                       \
            ".global " #sym "_start\n"                                  \
            ".balign 16\n" #sym "_start:\n"                             \
            ".incbin \"" DEMO_ASSET_DIR "/" file "\"\n"                 \
            ".global " #sym "_end\n" #sym "_end:\n"                     \
            ".previous\n");                                             \
    extern "C" const std::uint8_t sym##_start[];                        \
    extern "C" const std::uint8_t sym##_end[];

DEMO_INCBIN(demo_asset_module, "module.tmp")
DEMO_INCBIN(demo_asset_driver, "gus.mse")
DEMO_INCBIN(demo_asset_font, "font2.pcx")
DEMO_INCBIN(demo_asset_object, "kule.fen")

namespace {
std::span<const std::uint8_t> Between(const std::uint8_t* start, const std::uint8_t* end) {
    // The end symbol stands directly after the last byte, so the alignment padding before the next
    // asset is not counted.
    return {start, static_cast<std::size_t>(end - start)};
}
}  // namespace

const std::array<EmbeddedFile, 4>& EmbeddedFiles() {
    static const std::array<EmbeddedFile, 4> files{{
        {"module.tmp", Between(demo_asset_module_start, demo_asset_module_end)},
        {"gus.mse", Between(demo_asset_driver_start, demo_asset_driver_end)},
        {"font2.pcx", Between(demo_asset_font_start, demo_asset_font_end)},
        {"kule.fen", Between(demo_asset_object_start, demo_asset_object_end)},
    }};
    return files;
}

std::span<const std::uint8_t> EmbeddedData(const char* name) {
    for (const auto& f : EmbeddedFiles())
        if (std::strcmp(f.name, name) == 0) return f.data;
    // An unknown name gives an empty span, the same as an asset of zero length would.
    return {};
}
