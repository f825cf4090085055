// demo-sync-check: how far the live program's picture is from its sound on a real sound server.
//   record: the server's monitor of the sink the program plays into, with the monotonic time of
//           its first frame beside it (FILE.start);
//   measure: the heard time of every accented row against the first presented frame of the
//            program's --timeline that answered it.
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "wav_writer.h"
#include "measure.h"
#include "recorder.h"
#include "platform/embedded_files.h"
#include "wav_reader.h"

namespace {
// Goes to stdout for --help and to stderr after an empty or unknown command. Options are looked up
// by name in RunRecord and RunMeasure, so a change there has to be repeated here by hand.
const char* const Usage =
    "usage: demo-sync-check record --out FILE.wav [--source NAME] [--rate HZ]\n"
    "       demo-sync-check measure --recording FILE.wav --timeline FILE [--list]\n"
    "                               [--expect-median MS] [--max-median MS] [--max-p95 MS]\n"
    "record: records the sound server's source NAME (default: the default source, for example\n"
    "  the null sink's monitor) until SIGINT or SIGTERM, into FILE.wav and FILE.wav.start (when\n"
    "  each frame was captured: the monotonic time of the first, in ns, and ns per frame).\n"
    "measure: the error of the picture against the sound at each accented row of the show (ms,\n"
    "  positive when the picture comes later): the median, the 95th percentile, the largest; of\n"
    "  the size of the error, the 95th percentile; for the first frame presented with the row, and\n"
    "  for the time the program was given that row while drawing the frame. Ends with 1 when the\n"
    "  presented frames' median is further than --max-median from --expect-median (default 0), or\n"
    "  the 95th percentile of the size of their error is above --max-p95.\n"
    "  --list  one line per accent\n";

// Set by the signal handler and handed to Record by reference as its stop flag. A handler gets no
// context of its own, so the flag has to live at namespace scope.
std::atomic<bool> gStop{false};
void OnSignal(int) { gStop = true; }

// The default code 2 stands for a wrong command line; work that failed passes 1, the code a missed
// limit in measure also ends with.
int Fail(const std::string& message, int code = 2) {
    std::fprintf(stderr, "demo-sync-check: %s\n", message.c_str());
    return code;
}

struct Args {
    std::vector<std::string> words;
    // Gives the word after the first match, so a repeated option keeps its first value. The bound
    // i + 1 leaves out the last word: a name at the very end, with nothing after it, counts as
    // absent.
    std::optional<std::string> Value(const std::string& name) const {
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == name) return words[i + 1];
        return std::nullopt;
    }
    bool Has(const std::string& name) const {
        for (const auto& w : words)
            if (w == name) return true;
        return false;
    }
};

int RunRecord(const Args& args) {
    const auto out = args.Value("--out");
    if (!out) return Fail("record needs --out FILE.wav");
    const int rate = args.Value("--rate") ? std::stoi(*args.Value("--rate")) : 48000;
    // Installed before recording begins, because the default action of either signal would end the
    // process before the WAV file is written.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    Recording recording;
    std::string error;
    if (!Record(args.Value("--source").value_or(""), rate, gStop, recording, error)) return Fail(error, 1);
    // The header gets the rate stored in the recording, not the one asked for on the command line.
    if (!WriteWav(*out, recording.samples, 2, recording.rate)) return Fail("cannot write " + *out, 1);
    std::ofstream start(*out + ".start");
    // 17 digits carry a double through text unchanged. With the default six, 20833.333 ns per
    // frame (48 kHz) would be written as 20833.3 and drift by about 0.1 ms per minute of sound.
    start.precision(17);
    start << recording.clock.firstFrameNs << " " << recording.clock.nsPerFrame << "\n";
    // Flushing here brings out a failed open as well as a write error that would otherwise surface
    // only in the destructor, unreported.
    if (!start.flush()) return Fail("cannot write " + *out + ".start", 1);
    return 0;
}

int RunMeasure(const Args& args) {
    const auto recordingPath = args.Value("--recording"), timelinePath = args.Value("--timeline");
    if (!recordingPath || !timelinePath) return Fail("measure needs --recording FILE.wav and --timeline FILE");
    std::string error;
    std::vector<std::int16_t> samples;
    int rate = 0;
    if (!ReadStereoWav(*recordingPath, samples, rate, error)) return Fail(error, 1);
    FrameClock clock;
    std::ifstream start(*recordingPath + ".start");
    // Read in the order RunRecord writes them. The samples and rate come from the WAV and the
    // clock from this file, so the two must stem from the same recording.
    if (!(start >> clock.firstFrameNs >> clock.nsPerFrame)) return Fail("cannot read " + *recordingPath + ".start", 1);
    std::vector<TimelineFrame> timeline;
    if (!ReadTimeline(*timelinePath, timeline, error)) return Fail(error, 1);
    SyncReport report;
    if (!MeasureSync(samples, rate, clock, platform::EmbeddedData("module.tmp"), timeline, ShowAccents(), report, error))
        return Fail(error, 1);
    if (args.Has("--list"))
        for (const AccentResult& r : report.accents)
            std::printf("order %2d row %2d  heard %.3f s  error %+7.2f ms  answered %+7.2f ms  match %.2f\n",
                        r.accent.order, r.accent.row, (static_cast<double>(r.heardNs) - report.songStartNs) / 1e9,
                        r.errorMs, r.answerErrorMs, r.match);
    // Stops before the summaries, which would have no errors to take a median of.
    if (report.accents.empty()) return Fail("no accent was both heard and answered", 1);
    const Distribution d = Summarise(report.accents);
    const Distribution a = Summarise(report.accents, true);
    std::printf("accents %zu (not heard %d, not answered %d)\n", report.accents.size(), report.notHeard,
                report.notAnswered);
    std::printf("presented: median %.2f ms  p95 %.2f ms  max %.2f ms  min %.2f ms  p95 of size %.2f ms\n", d.median,
                d.p95, d.max, d.min, d.absP95);
    std::printf("answered:  median %.2f ms  p95 %.2f ms  max %.2f ms  min %.2f ms  p95 of size %.2f ms\n", a.median,
                a.p95, a.max, a.min, a.absP95);
    bool passed = true;
    const double expected = args.Value("--expect-median") ? std::stod(*args.Value("--expect-median")) : 0;
    // The limit is a distance to either side of the expected median, and reaching it exactly still
    // passes: with 10 expected and a limit of 5, a median of 14 passes and 16 fails. Without the
    // option nothing is checked.
    if (const auto limit = args.Value("--max-median"); limit && std::fabs(d.median - expected) > std::stod(*limit)) {
        std::printf("the median is further than %s ms from %g ms\n", limit->c_str(), expected);
        passed = false;
    }
    // Early and late errors count alike here, and --expect-median is not subtracted, so a constant
    // offset uses up part of this limit.
    if (const auto limit = args.Value("--max-p95"); limit && d.absP95 > std::stod(*limit)) {
        std::printf("the 95th percentile is further than %s ms from the sound\n", limit->c_str());
        passed = false;
    }
    return passed ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    Args args{std::vector<std::string>(argv + 1, argv + argc)};
    // Tested before any command runs, so --help anywhere on the line wins.
    if (args.words.empty() || args.Has("--help")) {
        std::fputs(Usage, args.words.empty() ? stderr : stdout);
        return args.words.empty() ? 2 : 0;
    }
    // std::stoi and std::stod throw on text that is no number or is out of range; the Run
    // functions let that pass up to here.
    try {
        if (args.words[0] == "record") return RunRecord(args);
        if (args.words[0] == "measure") return RunMeasure(args);
    } catch (const std::exception&) {
        return Fail("bad number in the command line");
    }
    return Fail("say record or measure\n" + std::string(Usage));
}
