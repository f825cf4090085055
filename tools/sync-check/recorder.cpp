#include "recorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>

namespace {
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

bool Record(const std::string& source, int rate, const std::atomic<bool>& stop, Recording& out,
            std::string& error) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), 2};
    // Small fragments, so that each read comes soon after its frames were captured.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(rate / 200 * 4);
    int code = 0;
    pa_simple* s = pa_simple_new(nullptr, "demo-sync-check", PA_STREAM_RECORD,
                                 source.empty() ? nullptr : source.c_str(), "monitor", &spec, nullptr, &attr,
                                 &code);
    if (!s) {
        error = std::string("cannot record from the sound server: ") + pa_strerror(code);
        return false;
    }
    out.rate = rate;
    out.samples.clear();
    // Each read ends at a frame that was captured "latency" before the read returned; the start
    // is the median of what the reads say, which a late wake-up of this thread cannot move.
    std::vector<std::int64_t> starts;
    const std::size_t chunkFrames = static_cast<std::size_t>(rate / 200);
    std::vector<std::int16_t> chunk(2 * chunkFrames);
    while (!stop.load()) {
        if (pa_simple_read(s, chunk.data(), chunk.size() * 2, &code) < 0) {
            error = std::string("recording failed: ") + pa_strerror(code);
            pa_simple_free(s);
            return false;
        }
        const std::int64_t now = NowNs();
        const pa_usec_t latency = pa_simple_get_latency(s, &code);
        out.samples.insert(out.samples.end(), chunk.begin(), chunk.end());
        const auto frames = static_cast<std::int64_t>(out.samples.size() / 2);
        if (latency != static_cast<pa_usec_t>(-1))
            starts.push_back(now - static_cast<std::int64_t>(latency) * 1000 - frames * 1000000000LL / rate);
    }
    pa_simple_free(s);
    if (starts.empty()) {
        error = "the sound server never said when the recording was captured";
        return false;
    }
    std::nth_element(starts.begin(), starts.begin() + static_cast<long>(starts.size() / 2), starts.end());
    out.firstFrameNs = starts[starts.size() / 2];
    return true;
}
