// gen-module OUT: writes the show's music module, a GDM file of exactly 35012 bytes.
#include <cstdio>
#include <exception>
#include <fstream>

#include "composition.h"
#include "gdm_writer.h"

namespace {
constexpr std::size_t kModuleSize = 35012;
}

// Exits with 2 for a wrong command line, 1 when building or writing fails and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-module OUT\n");
        return 2;
    }
    try {
        // The module is complete before the file is opened: opening truncates, so a song that
        // throws leaves an existing OUT as it was.
        const std::vector<std::uint8_t> bytes = gdm::WriteModule(composition::BuildSong().module, kModuleSize);
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "gen-module: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen-module: %s\n", e.what());
        return 1;
    }
    return 0;
}
