// demo-digest: the whole show on a virtual clock, as demo-capture plays it (sound device 1, the
// virtual audio sink, one frame every 1/F s), written as lines of digests instead of pictures: the
// twelve precalculated blocks, then for every frame the digest of its RGB picture with the part,
// the song's order and row and the part's ticks. The same lines on two machines are the same show.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "backend/module_mixer.h"
#include "fnv1a.h"
#include "gfx/partclock.h"
#include "parts/vector_paths.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/endings.h"
#include "platform/interrupt.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/presentation.h"
#include "platform/virtual_audio_sink.h"
#include "showdata/blocks.h"
#include "sound/music.h"
#include "sound/real_music_kit.h"
#include "startup/program.h"
#include "startup/sequence.h"
#include "xms/xms.h"

namespace {
const char* const Usage =
    "usage: demo-digest [--seed N] [--fps F] [--no-vectors]\n"
    "Plays the whole show on a virtual clock with sound device 1 and prints the digest of each of\n"
    "the twelve precalculated blocks (block NN DIGEST), then one line per frame:\n"
    "FRAME DIGEST PART ORDER ROW TICKS, the digest (64-bit FNV-1a, in hex) taken over the frame's\n"
    "320x200 picture as RGB bytes, row by row.\n"
    "  --seed N      seed of the random generator (default 1)\n"
    "  --fps F       frames per second of show time (default 70)\n"
    "  --no-vectors  the portable path everywhere, also where the processor has vector instructions\n"
    "Exit codes: 0 done, 1 the show failed, 2 a bad option.\n";

struct DigestOptions {
    std::uint64_t seed = 1;
    double fps = 70;
    bool vectors = true;
    bool help = false;
};

bool ParseOptions(int argc, char** argv, DigestOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--no-vectors") {
            o.vectors = false;
        } else if (a == "--seed" || a == "--fps") {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            const std::string v = argv[++i];
            const char* end = v.data() + v.size();
            if (a == "--seed") {
                const auto [p, ec] = std::from_chars(v.data(), end, o.seed);
                if (ec != std::errc() || p != end || v.empty()) {
                    error = "bad value '" + v + "' for --seed: a whole number";
                    return false;
                }
            } else {
                const auto [p, ec] = std::from_chars(v.data(), end, o.fps);
                if (ec != std::errc() || p != end || v.empty() || !(o.fps >= 1 && o.fps <= 1000)) {
                    error = "bad value '" + v + "' for --fps: frames per second, 1 to 1000";
                    return false;
                }
            }
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    return true;
}

std::uint64_t Digest(std::span<const std::uint8_t> bytes) {
    Fnv1a hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.Value();
}

// The sound is rendered, so that the song moves on, and thrown away.
class DiscardedSound : public SampleStream {
public:
    void Write(std::span<const std::int16_t>) override {}
};

// Each frame as a line; before the first, the blocks as the precalculation left them. Then the
// clock moves on to the next frame's time.
class DigestDisplay : public platform::Display {
public:
    DigestDisplay(platform::VirtualClock& clock, double fps) : clock_(clock), fps_(fps) {}

    void SetMode(platform::VideoMode) override {}
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override {
        if (frames_ == 0) PrintBlocks();
        const long n = frames_++;
        const auto colours = platform::DacColours(dac);
        for (int o = 0; o < FrameBytes; ++o) {
            const std::uint32_t c = colours[screen[o]];
            rgb_[3 * o] = static_cast<std::uint8_t>(c >> 16);
            rgb_[3 * o + 1] = static_cast<std::uint8_t>(c >> 8);
            rgb_[3 * o + 2] = static_cast<std::uint8_t>(c);
        }
        std::printf("%ld %016llx %s %u %u %u\n", n, static_cast<unsigned long long>(Digest(rgb_)), CurrentPartName(),
                    GetMusicOrder(), GetMusicRow(), PartTicks());
        // Frame n+1 is at exactly (n+1)/fps: no drift from summing rounded steps.
        const auto next = static_cast<std::int64_t>(std::llround(static_cast<double>(n + 1) * 1e9 / fps_));
        clock_.Advance(next - clock_.Nanoseconds());
    }

private:
    static void PrintBlocks() {
        std::vector<std::uint8_t> block(65536);
        const auto handles = BlockHandles();
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (!CopyFromXms(*handles[i], 0, 65536, block.data())) std::fill(block.begin(), block.end(), 0);
            std::printf("block %02zu %016llx\n", i + 1, static_cast<unsigned long long>(Digest(block)));
        }
    }

    platform::VirtualClock& clock_;
    double fps_;
    long frames_ = 0;
    std::vector<std::uint8_t> rgb_ = std::vector<std::uint8_t>(3 * FrameBytes);
};
}  // namespace

int main(int argc, char** argv) {
    platform::OpenStandardDescriptors();
    platform::InstallEndingHandlers(platform::RequestInterrupt);
    DigestOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "demo-digest: %s\n%s", error.c_str(), Usage);
        return 2;
    }
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    AllowVectors(options.vectors);
    static char out[1 << 16];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);

    ModuleMixer mixer;
    VirtualAudioSink sink;
    DiscardedSound discarded;
    sink.StreamTo(&discarded);
    RealMusicKit kit(mixer, sink);
    platform::VirtualClock clock;
    DigestDisplay display(clock, options.fps);
    platform::ScriptedKeyboard keyboard("1");  // sound device 1 in the sound menu
    platform::MachineParts parts;
    parts.clock = &clock;
    parts.display = &display;
    parts.keyboard = &keyboard;
    parts.kit = &kit;
    int code = 0;
    {
        const platform::Machine machine(parts);
        code = RunProgram({}, ProgramSettings{options.seed});
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "demo-digest: cannot write the lines\n");
        return 1;
    }
    if (code != 0) {
        std::fprintf(stderr, "demo-digest: the show ended with exit code %d\n", code);
        return 1;
    }
    return 0;
}
