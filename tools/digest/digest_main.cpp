// demo-digest: the whole show on a virtual clock, as demo-capture plays it (sound device 1, the
// virtual audio sink, one frame every 1/F s), written as lines of digests instead of pictures: the
// twelve precalculated blocks, then for every frame the digest of its RGB picture with the part,
// the song's order and row and the part's ticks. The same lines on two machines are the same show.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

#include "digest_show.h"
#include "parts/vector_paths.h"
#include "platform/endings.h"
#include "platform/interrupt.h"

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

    platform::VirtualClock clock;
    DigestDisplay display(clock, options.fps, stdout);
    const int code = PlayVirtualShow(options.seed, clock, display);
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
