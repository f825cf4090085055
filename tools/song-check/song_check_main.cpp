// song-check MODULE [SCRATCH_DIR]: renders the module with libopenmpt and libxmp and prints, for
// each, the level of every order, the loudness of every part of the show, and the whole song's
// integrated loudness, loudness range, true peak, clipped samples and level per octave band.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song_loudness.h"
#include "song_render.h"

namespace {

struct ShowPart {
    const char* name;
    int first;
    int last;
};

// The show's parts and the orders they run over.
constexpr ShowPart kParts[] = {
    {"title", 0, 1},      {"logo tunnel", 2, 4},   {"credits", 5, 7},
    {"striped tunnel", 8, 9}, {"tube flight", 10, 13}, {"landscape", 14, 16},
    {"pulsing tube", 17, 20}, {"two-colour tunnel", 21, 23}, {"ball", 24, 30},
};

void Report(const char* player, const song_check::Render& r, const std::filesystem::path& scratch) {
    std::printf("== %s: %zu frames at %d Hz, %zu clipped samples\n", player, r.Frames(), r.rate, r.clipped);
    const int orders = static_cast<int>(r.orderStart.size()) - 1;
    for (int o = 0; o < orders; ++o) {
        std::printf("order %2d  rms %6.1f dB  peak %6.1f dB\n", o, song_check::RmsDb(r, r.orderStart[o], r.orderStart[o + 1]),
                    song_check::PeakDb(r, r.orderStart[o], r.orderStart[o + 1]));
    }
    for (const ShowPart& p : kParts) {
        if (p.last >= orders) continue;
        const auto l = song_check::MeasureLoudness(r, r.orderStart[p.first], r.orderStart[p.last + 1], scratch);
        std::printf("%-18s orders %2d-%2d  %6.1f LUFS  rms %6.1f dB  true peak %5.1f dBFS\n", p.name, p.first, p.last,
                    l.integrated, song_check::RmsDb(r, r.orderStart[p.first], r.orderStart[p.last + 1]), l.truePeak);
    }
    std::printf("octave bands over the song:");
    const std::vector<double> bands = song_check::OctaveBandsDb(r, 0, r.Frames());
    for (std::size_t b = 0; b < bands.size(); ++b) std::printf("  %g Hz %.1f", song_check::kOctaveCentres[b], bands[b]);
    std::printf(" dB\n");
    const auto all = song_check::MeasureLoudness(r, 0, r.Frames(), scratch);
    std::printf("song: %.1f LUFS, loudness range %.1f LU, true peak %.1f dBFS\n", all.integrated, all.range, all.truePeak);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: song-check MODULE [SCRATCH_DIR]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), {});
    if (!in && module.empty()) {
        std::fprintf(stderr, "song-check: cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        const std::filesystem::path scratch = argc == 3 ? argv[2] : std::filesystem::temp_directory_path();
        Report("libopenmpt", song_check::RenderWithLibopenmpt(module), scratch);
        Report("libxmp", song_check::RenderWithLibxmp(module), scratch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "song-check: %s\n", e.what());
        return 1;
    }
    return 0;
}
