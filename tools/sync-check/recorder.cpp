#include "recorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "backend/pulse_session.h"
#include "platform/clock.h"

namespace {
// The least-squares line through the points, refitted without those far from it (a late wake-up
// of a read, the server's first reports before its timing settles).
FrameClock FitLine(const std::vector<std::pair<double, double>>& points) {
    const double x0 = points.front().first, y0 = points.front().second;
    std::vector<bool> used(points.size(), true);
    FrameClock line;
    for (int pass = 0; pass < 3; ++pass) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!used[i]) continue;
            const double x = points[i].first - x0, y = points[i].second - y0;
            n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double slope = n > 1 && n * sxx - sx * sx > 0 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
        const double at0 = (sy - slope * sx) / n;
        line.nsPerFrame = slope;
        line.firstFrameNs = y0 + at0 - slope * x0;
        std::vector<double> off;
        for (const auto& [x, y] : points) off.push_back(std::fabs(y - line.At(x)));
        std::vector<double> sorted = off;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        const double limit = std::max(3 * sorted[sorted.size() / 2], 500000.0);
        for (std::size_t i = 0; i < points.size(); ++i) used[i] = off[i] <= limit;
    }
    return line;
}

struct Session : backend::PulseSession {
    Recording* out = nullptr;
    bool failed = false;
    // After each read, the newest frame taken and when the server says it was captured.
    std::vector<std::pair<double, double>> captured;

    ~Session() { Close(); }  // the read callback fills the members above

    static void Read(pa_stream* s, std::size_t, void* user) {
        auto* self = static_cast<Session*>(user);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0) {
                self->failed = true;
                return;
            }
            if (bytes == 0) break;
            auto& samples = self->out->samples;
            if (data)
                samples.insert(samples.end(), static_cast<const std::int16_t*>(data),
                               static_cast<const std::int16_t*>(data) + bytes / 2);
            else
                samples.resize(samples.size() + bytes / 2);  // a hole: silence
            pa_stream_drop(s);
        }
        // The capture time of the newest frame taken is "now minus the latency": the monitor of a
        // sink says its frames are captured when the device plays them.
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(s, &latency, &negative) != 0) return;
        const std::int64_t signedNs = (negative ? -1 : 1) * static_cast<std::int64_t>(latency) * 1000;
        const auto frames = static_cast<double>(self->out->samples.size() / 2);
        self->captured.emplace_back(frames, static_cast<double>(platform::MonotonicNs() - signedNs));
    }
};
}  // namespace

bool Record(const std::string& source, int rate, const std::atomic<bool>& stop, Recording& out,
            std::string& error) {
    Session s;
    s.out = &out;
    out.rate = rate;
    out.samples.clear();
    bool ok = s.Connect("demo-sync-check");
    if (s.loop) pa_threaded_mainloop_lock(s.loop);
    ok = ok && s.NewStream("monitor", PA_SAMPLE_S16LE, rate);
    if (ok) {
        pa_stream_set_read_callback(s.stream, Session::Read, &s);
        // Small fragments, so that each read comes soon after its frames were captured.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(rate / 200 * 4);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        ok = pa_stream_connect_record(s.stream, source.empty() ? nullptr : source.c_str(), &attr, flags) == 0 &&
             s.WaitForStream();
    }
    if (!ok)
        error = std::string("cannot record from the sound server: ") +
                (s.context ? pa_strerror(pa_context_errno(s.context)) : "no connection");
    if (s.loop) pa_threaded_mainloop_unlock(s.loop);
    while (ok && !stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pa_threaded_mainloop_lock(s.loop);
        if (s.failed || !PA_STREAM_IS_GOOD(pa_stream_get_state(s.stream))) {
            error = "the recording broke off";
            ok = false;
        }
        pa_threaded_mainloop_unlock(s.loop);
    }
    s.Close();
    if (!ok) return false;
    if (s.captured.size() < 2) {
        error = "the sound server never said when the recording was captured";
        return false;
    }
    out.clock = FitLine(s.captured);
    return true;
}
