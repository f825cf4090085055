/*
 * Turns the argument list into a CaptureOptions in two stages. A loop reads the options with their
 * values and checks each value by itself; the checks that compare options wait until the whole
 * list is read, so the order on the command line does not matter. The first problem ends the
 * parsing with a message in error, and the options may then be partly filled. Nothing here touches
 * the disk: whether a directory can be made or ffmpeg is found is settled later, by the run.
 */
#include "capture_options.h"

#include <charconv>
#include <cctype>
#include <cmath>

// The defaults and ranges are written out by hand here, so a change to CaptureOptions or to a
// check in the parser must be made in this text too. It ends with a newline because main prints it
// as it is.
const char* const CaptureUsage =
    "usage: demo-capture --out DIR [--seed N] [--fps F] [--from S] [--to S] [--every K] [--scale K]\n"
    "                    [--threads N] [--mp4 FILE.mp4 [--video-quality Q]]\n"
    "       demo-capture --dump-blocks DIR [--seed N]\n"
    "Plays the whole show on a virtual clock with sound device 1 and writes DIR/frame-NNNNNN.png,\n"
    "DIR/audio.wav and DIR/timeline.csv (frame,seconds,part,order,row,ticks).\n"
    "  --seed N           seed of the random generator (default 1)\n"
    "  --fps F            frames per second of show time (default 70)\n"
    "  --from S           pictures from S seconds of show time on (the frames before are still computed)\n"
    "  --to S             end the capture S seconds into the show\n"
    "  --every K          of those pictures, every K-th\n"
    "  --scale K          pictures 320K x 240K at 4:3 with sharp pixels, K from 1 to 8 (default:\n"
    "                     320 x 200 as the VGA shows them; with --mp4, 5, at which every pixel is a\n"
    "                     whole 5 x 6 block)\n"
    "  --threads N        encode N pictures at once (default: one for every processor it may use)\n"
    "  --mp4 FILE.mp4     also mux the pictures and the sound into FILE.mp4 with ffmpeg; it is checked\n"
    "                     to be a whole MP4 before it is kept\n"
    "  --video-quality Q  how the MP4 is encoded (H.264 in every case):\n"
    "                     sharp     4:4:4 at crf 12, every pixel its own colour (the default;\n"
    "                               mpv, VLC and ffmpeg's players show it, some browsers and\n"
    "                               phones do not)\n"
    "                     lossless  RGB, every pixel exact; a large file for editing (mpv, VLC and\n"
    "                               ffmpeg's players)\n"
    "                     upload    4:2:0 at crf 18, as video sites and every player take it; the\n"
    "                               pictures doubled first, so that each 2 x 2 block of colour lies\n"
    "                               within one of their pixels (3200 x 2400 at scale 5)\n"
    "  --dump-blocks DIR  write the twelve precalculated blocks block01.bin ... block12.bin\n"
    "Exit codes: 0 done; 1 the show or a file failed, ffmpeg could not be started or made no whole MP4,\n"
    "or the threads could not be started; 2 a request that cannot be met (a bad option, --mp4 without\n"
    "ffmpeg installed, --from past the show's end). A signal that would end the program (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT,\n"
    "SIGUSR1, SIGXCPU, ...) ends a capture early: what was written stays, finished, and is listed, a\n"
    "half-made MP4 goes, then the signal ends the program.\n";

namespace {
// from_chars ignores the locale and stops at the first character that does not fit, so comparing p
// with end refuses "70fps". It also reads "inf" and "nan"; isfinite turns them away, as a NaN
// would slip through range tests such as number < 1 || number > 1000.
bool ParseNumber(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

// The name's extension, in any letter case.
bool EndsInMp4(const std::string& name) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string base = name.substr(name.find_last_of('/') + 1);
    // Something must stand before the extension: "out/.mp4" leaves a base of 4 characters and is
    // refused.
    if (base.size() <= 4) return false;
    std::string extension = base.substr(base.size() - 4);
    // tolower is undefined for negative values, which the bytes of a non-ASCII name can be where
    // char is signed.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".mp4";
}

// For an unsigned type from_chars takes no minus sign, so "-1" fails instead of wrapping to a huge
// number; "2.5" stops at the dot, and a value above 64 bits comes back as an error.
bool ParseWhole(const std::string& text, std::uint64_t& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}
}  // namespace

// Options not named keep what o already holds, normally the defaults. A repeated option overwrites
// the earlier one: "--fps 50 --fps 60" leaves 60.
bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& o, std::string& error) {
    // Sharp is also the default, so o.quality alone cannot tell whether the option was given.
    bool qualityGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            // Reading goes on, so a bad option after --help is still an error.
            o.help = true;
            continue;
        }
        static const char* const valued[] = {"--out", "--seed", "--fps", "--from", "--to",
                                             "--every", "--scale", "--threads", "--mp4", "--dump-blocks",
                                             "--video-quality"};
        bool known = false;
        for (const char* v : valued) known = known || a == v;
        if (!known) {
            error = "unknown option '" + a + "'";
            return false;
        }
        // An empty value counts as missing. The checks after the loop rely on this: an empty
        // outDir, dumpBlocksDir or mp4 means the option was not given.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = a + " needs a value";
            return false;
        }
        // Steps over the value, so the next turn starts at the next option.
        const std::string& v = args[++i];
        std::uint64_t whole = 0;
        double number = 0;
        // Returns false so that a branch can set the message and leave in one statement.
        auto bad = [&](const char* what) {
            error = "bad value '" + v + "' for " + a + ": " + what;
            return false;
        };
        if (a == "--out") {
            o.outDir = v;
        } else if (a == "--dump-blocks") {
            o.dumpBlocksDir = v;
        } else if (a == "--mp4") {
            o.mp4 = v;
        } else if (a == "--video-quality") {
            if (v == "sharp")
                o.quality = VideoQuality::Sharp;
            else if (v == "lossless")
                o.quality = VideoQuality::Lossless;
            else if (v == "upload")
                o.quality = VideoQuality::Upload;
            else
                return bad("sharp, lossless or upload");
            qualityGiven = true;
        } else if (a == "--seed") {
            if (!ParseWhole(v, whole)) return bad("a whole number");
            o.seed = whole;
        } else if (a == "--fps") {
            if (!ParseNumber(v, number) || number < 1 || number > 1000) return bad("frames per second, 1 to 1000");
            o.fps = number;
        } else if (a == "--from" || a == "--to") {
            // For --to, emplace makes the optional hold a value and yields a reference to it, so
            // one assignment serves both options; with --from it is not called and o.to stays as
            // it was.
            if (!ParseNumber(v, number) || number < 0) return bad("seconds, 0 or more");
            (a == "--from" ? o.from : o.to.emplace()) = number;
        } else if (a == "--every") {
            // The range is tested on the 64-bit value, before the cast to int could cut it.
            if (!ParseWhole(v, whole) || whole < 1 || whole > 100000) return bad("a whole number from 1");
            o.every = static_cast<int>(whole);
        } else if (a == "--scale") {
            if (!ParseWhole(v, whole) || whole < 1 || whole > 8) return bad("a whole number from 1 to 8");
            o.scale = static_cast<int>(whole);
        } else if (a == "--threads") {
            if (!ParseWhole(v, whole) || whole < 1 || whole > 256) return bad("a whole number from 1 to 256");
            o.threads = static_cast<int>(whole);
        }
    }
    // Help needs no place to write, so it skips the checks below.
    if (o.help) return true;
    if (o.outDir.empty() && o.dumpBlocksDir.empty()) {
        error = "say where to write: --out DIR or --dump-blocks DIR";
        return false;
    }
    if (!o.outDir.empty() && !o.dumpBlocksDir.empty()) {
        error = "--out and --dump-blocks go separately";
        return false;
    }
    // Equal times are refused as well, and since from starts at 0, "--to 0" fails even without
    // --from.
    if (o.to && *o.to <= o.from) {
        error = "--to must come after --from";
        return false;
    }
    if (!o.mp4.empty() && o.outDir.empty()) {
        error = "--mp4 goes with --out";
        return false;
    }
    if (qualityGiven && o.mp4.empty()) {
        error = "--video-quality goes with --mp4";
        return false;
    }
    // 0 can only mean that --scale was not given, as the option takes 1 to 8. So --mp4 alone gets
    // 5, pictures of 1600 x 1200, while "--mp4 a.mp4 --scale 2" keeps 2.
    if (!o.mp4.empty() && o.scale == 0) o.scale = WholeBlockScale;
    if (!o.mp4.empty() && !EndsInMp4(o.mp4)) {
        error = "the name for --mp4 must end in .mp4, by which ffmpeg chooses the container: '" + o.mp4 + "'";
        return false;
    }
    return true;
}
