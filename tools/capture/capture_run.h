#pragma once
// The two jobs of demo-capture. Both return the exit code: 0 done, 1 the show, a file, the threads
// or ffmpeg failed, 2 a request that cannot be met (said before any work is done). Every signal
// that would end the program from outside (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, ...)
// ends a capture early but cleanly: what was written is finished, kept and said, and
// InterruptingSignal() names the signal, which the program then ends by, so that its caller sees it.
#include <cstddef>

#include "capture_options.h"

struct CaptureSummary {
    long frames = 0;          // frames of the capture, up to --to
    std::size_t written = 0;  // of them written as pictures
};

// The show into options.outDir: pictures, audio.wav, timeline.csv, and the MP4 if asked for.
int RunCapture(const CaptureOptions& options, CaptureSummary& summary);
// The twelve blocks after the precalculation into options.dumpBlocksDir.
int DumpBlocks(const CaptureOptions& options);

// The signal that ended the capture early, or 0.
int InterruptingSignal();
