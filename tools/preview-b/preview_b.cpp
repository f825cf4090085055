// preview-b: plays the last five effects on a virtual clock with a scripted song position and writes
// frames as PNG, so that they can be looked at before the whole show can be captured.
//
//   preview-b --out DIR [--fps F] [--patterns N] [--every K] [--rows R,R,...] [--part NAME]
//
// Each effect starts at the first order after its predecessor's end order, row 0, and runs until
// the song passes its end order (at most N patterns, default all). Every K-th frame is written, and
// the first frame of each listed row in the effect's first two patterns (default 0,4,17,40,53).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "parts/parts.h"
#include "platform/display.h"
#include "platform/png.h"
#include "sound/music.h"
#include "stage.h"

namespace {

struct Effect {
    const char* name;
    void (*run)();
    int firstOrder, endOrder;
    bool endsWithSong;
};

const Effect kEffects[] = {
    {"TubeFlightPart", [] { TubeFlightPart(13); }, 10, 13, false},
    {"LandscapePart", [] { LandscapePart(16); }, 14, 16, false},
    {"PulsingTubePart", [] { PulsingTubePart(20); }, 17, 20, false},
    {"WaveTunnelPart", [] { WaveTunnelPart(23); }, 21, 23, false},
    {"BumpBallPart", [] { BumpBallPart(30); }, 24, 30, true},
};

constexpr double kSecondsPerRow = 0.12;  // speed 6 at 125 beats per minute

struct Options {
    std::string out;
    double fps = 70;
    int patterns = 0;
    long every = 35;
    std::set<int> rows = {0, 4, 17, 40, 53};
    std::string part;
};

// Writes the frames and moves the song on after each one.
class PreviewDisplay : public platform::Display {
public:
    explicit PreviewDisplay(const Options& options) : options_(options) {
        timeline_.open(options.out + "/timeline.csv");
        timeline_ << "frame,seconds,part,order,row,ticks\n";
    }

    // A skipped effect shows one frame, unrecorded, so that it still leaves its pages behind.
    void Begin(const Effect& effect, ScriptedMusicKit& kit, platform::VirtualClock& clock, bool skip) {
        effect_ = &effect;
        skip_ = skip;
        kit_ = &kit;
        clock_ = &clock;
        frame_ = 0;
        lastRow_ = -1;
        seconds_ = 0;
        kit.loop = 0;
        PlaceSong();
    }

    void SetMode(platform::VideoMode) override {}

    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override {
        if (skip_) return;
        const int row = kit_->row;
        const int pattern = kit_->order - effect_->firstOrder;
        const std::uint32_t ticks = PartTicks();
        timeline_ << frame_ << ',' << seconds_ << ',' << effect_->name << ',' << int{kit_->order} << ',' << row << ','
                  << ticks << '\n';
        const bool accent = row != lastRow_ && pattern < 2 && options_.rows.count(row);
        if (frame_ % options_.every == 0 || accent) {
            char name[160];
            std::snprintf(name, sizeof name, "%s/%s-f%05ld-t%06u-o%02d-r%02d.png", options_.out.c_str(), effect_->name,
                          frame_, ticks, int{kit_->order}, row);
            platform::WriteFramePng(name, screen, dac, 0);
        }
        lastRow_ = row;
        ++frame_;
        seconds_ += 1 / options_.fps;
        clock_->AdvanceSeconds(1 / options_.fps);
        PlaceSong();
    }

private:
    void PlaceSong() {
        const auto rows = static_cast<long>(seconds_ / kSecondsPerRow);
        const long pattern = rows / 64;
        const bool cut = skip_ || (options_.patterns > 0 && pattern >= options_.patterns);
        long order = effect_->firstOrder + pattern;
        if (cut || order > effect_->endOrder) order = effect_->endOrder + 1;
        kit_->order = static_cast<std::uint8_t>(order);
        kit_->row = static_cast<std::uint8_t>(rows % 64);
        if (effect_->endsWithSong && order > effect_->endOrder) kit_->loop = 1;
    }

    const Options& options_;
    std::ofstream timeline_;
    const Effect* effect_ = nullptr;
    bool skip_ = false;
    ScriptedMusicKit* kit_ = nullptr;
    platform::VirtualClock* clock_ = nullptr;
    long frame_ = 0;
    int lastRow_ = -1;
    double seconds_ = 0;
};

std::set<int> ParseRows(const std::string& list) {
    std::set<int> rows;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) rows.insert(std::atoi(item.c_str()));
    return rows;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: preview-b --out DIR [--fps F] [--patterns N] [--every K] [--rows R,R,...] [--part NAME]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (arg == "--out") {
            options.out = value;
        } else if (arg == "--fps") {
            options.fps = std::atof(value.c_str());
        } else if (arg == "--patterns") {
            options.patterns = std::atoi(value.c_str());
        } else if (arg == "--every") {
            options.every = std::max(1L, std::atol(value.c_str()));
        } else if (arg == "--rows") {
            options.rows = ParseRows(value);
        } else if (arg == "--part") {
            options.part = value;
        } else {
            return Usage();
        }
    }
    if (options.out.empty() || options.fps <= 0) return Usage();
    std::filesystem::create_directories(options.out);

    PreviewDisplay display(options);
    preview_b::Stage stage(display);
    NoSound = false;
    for (const Effect& effect : kEffects) {
        // The effects hand pages and palette on, so the ones before the chosen one still run, briefly.
        const bool chosen = options.part.empty() || options.part == effect.name;
        display.Begin(effect, stage.kit, stage.clock, !chosen);
        effect.run();
        std::printf("%s done\n", effect.name);
    }
    return 0;
}
