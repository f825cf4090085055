// demo-capture: the show on a virtual clock with sound device 1, written out as PNG frames, a WAV
// of the music, a timeline and optionally an MP4; or the twelve precalculated blocks.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "capture_options.h"
#include "capture_run.h"
#include "platform/endings.h"
#include "platform/interrupt.h"

int main(int argc, char** argv) {
    // However it ends, the private directory goes; a file that reaches the size limit (ulimit -f)
    // fails with a message instead of ending the program. The capture's own interrupt handling
    // takes the signals sent from outside over once it starts.
    platform::OpenStandardDescriptors();
    platform::InstallEndingHandlers(platform::RequestInterrupt);
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "demo-capture: %s\n%s", error.c_str(), CaptureUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(CaptureUsage, stdout);
        return 0;
    }
    if (!options.dumpBlocksDir.empty()) return DumpBlocks(options);
    CaptureSummary summary;
    const int code = RunCapture(options, summary);
    if (code == 0)
        std::fprintf(stderr, "demo-capture: %ld frames shown, %zu written to %s%s%s\n", summary.frames,
                     summary.written, options.outDir.c_str(), options.mp4.empty() ? "" : " and into ",
                     options.mp4.c_str());
    // Interrupted: what was kept has been said; the end is the signal's, as the caller expects.
    if (const int sig = InterruptingSignal()) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    return code;
}
