// song-check MODULE [SCRATCH_DIR]: renders the module with libopenmpt and libxmp and prints, for
// each, the level of every order, the loudness of every part of the show, and the whole song's
// integrated loudness, loudness range, true peak, clipped samples, level per octave band, width,
// deepest dip after the title and how the flash rows hit; then, from the patterns, the effect
// cells per second and their kinds, the chord changes a minute, the lead's stepwise share and the
// orders that hold its motif, and the crash's share of energy above 8 kHz.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "composition.h"
#include "song_figures.h"
#include "song_loudness.h"
#include "song_render.h"
#include "song_show.h"

namespace {

using namespace song_check;

void Report(const char* player, const song_check::Render& r, const std::filesystem::path& scratch) {
    std::printf("== %s: %zu frames at %d Hz, %zu clipped samples\n", player, r.Frames(), r.rate, r.clipped);
    const int orders = static_cast<int>(r.orderStart.size()) - 1;
    for (int o = 0; o < orders; ++o) {
        std::printf("order %2d  rms %6.1f dB  peak %6.1f dB\n", o, song_check::RmsDb(r, r.orderStart[o], r.orderStart[o + 1]),
                    song_check::PeakDb(r, r.orderStart[o], r.orderStart[o + 1]));
    }
    for (const ShowPart& p : ShowParts) {
        if (p.last >= orders) continue;
        const auto l = song_check::MeasureLoudness(r, r.orderStart[p.first], r.orderStart[p.last + 1], scratch);
        std::printf("%-18s orders %2d-%2d  %6.1f LUFS  rms %6.1f dB  true peak %5.1f dBFS\n", p.name, p.first, p.last,
                    l.integrated, song_check::RmsDb(r, r.orderStart[p.first], r.orderStart[p.last + 1]), l.truePeak);
    }
    std::printf("octave bands over the song:");
    const std::vector<double> bands = song_check::OctaveBandsDb(r, 0, r.Frames());
    for (std::size_t b = 0; b < bands.size(); ++b) std::printf("  %g Hz %.1f", song_check::OctaveCentres[b], bands[b]);
    std::printf(" dB\n");
    const auto all = song_check::MeasureLoudness(r, 0, r.Frames(), scratch);
    std::printf("song: %.1f LUFS, loudness range %.1f LU, true peak %.1f dBFS\n", all.integrated, all.range, all.truePeak);
    std::printf("side/mid: %.1f dB, below 150 Hz %.1f dB\n", song_check::SideMidDb(r, 0, r.Frames()),
                song_check::SideMidDb(r, 0, r.Frames(), 150));
    const song_check::Dip dip = song_check::DeepestDip(r, r.orderStart[2]);
    std::printf("after the title: deepest 10 s %.1f LU below the median short-term loudness %.1f LUFS, at %.0f s\n",
                dip.deepest, dip.medianShortTerm, dip.at);
    for (const FlashPart& f : FlashParts) {
        const FlashMargins m = MeasureFlashes(r, f);
        std::printf("flashes, %-18s weakest flash against strongest other row: onset 2-8 kHz %+5.1f dB (order %d row %d),"
                    " 30 ms loudness %+5.1f LU (order %d row %d)\n",
                    f.name, m.onsetDb, m.onsetOrder, m.onsetRow, m.loudness, m.loudnessOrder, m.loudnessRow);
    }
}

// The effect cells and their kinds, and the crash's highs.
void ReportPatterns(const std::vector<std::uint8_t>& bytes) {
    const song_check::Effects effects = song_check::CountEffects(bytes);
    std::string list;
    for (const std::string& k : effects.kinds) list += " " + k;
    std::printf("effect cells: %.1f a second, %zu kinds:%s\n", effects.perSecond, effects.kinds.size(), list.c_str());
    const song_check::Writing writing = song_check::MeasureWriting(bytes, composition::PadCh, composition::LeadCh);
    std::printf("chord changes: %.1f a minute; the lead's intervals %.0f %% stepwise; the motif in %d orders\n",
                writing.chordChangesPerMinute, 100 * writing.stepwise, writing.motifOrders);
    const std::vector<std::uint8_t> crash = song_check::GdmSampleData(bytes, CrashSample);
    std::printf("crash: %.1f %% of its energy above 8 kHz\n",
                100 * song_check::EnergyAbove(crash, song_check::GdmSampleRate(bytes, CrashSample), 8000));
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
        ReportPatterns(module);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "song-check: %s\n", e.what());
        return 1;
    }
    return 0;
}
