#include "web_modes.h"

#include <emscripten.h>

#include <cstdio>
#include <map>
#include <string>

#include "digest_show.h"
#include "startup/sequence.h"
#include "web_platform.h"

// The i-th frame the page asks to hold, -1 after the last.
EM_JS(int, web_hold_frame, (int i), { return i < Module.web.hold.length ? Module.web.hold[i] : -1; });
// Until the page lets the frame on the canvas go.
EM_ASYNC_JS(void, web_held, (int frame), { await Module.web.held(frame); });

namespace web {
namespace {
// The browser gets a turn now and then, so that the page stays alive through the whole show.
constexpr long FramesBetweenTurns = 70;

struct Times {
    long frames = 0;
    double totalMs = 0;
    double maxMs = 0;
};

// The browser's turns come from here, not through a std::function: the standard library is left
// out of Asyncify, so nothing called through it may wait.
class PageDigestDisplay : public DigestDisplay {
public:
    using DigestDisplay::DigestDisplay;

protected:
    void FrameWritten() override {
        if (++frames_ % FramesBetweenTurns == 0) emscripten_sleep(0);
    }

private:
    long frames_ = 0;
};

class BenchDisplay : public platform::Display {
public:
    BenchDisplay(platform::VirtualClock& clock, double fps) : clock_(clock), fps_(fps) {}
    void SetMode(platform::VideoMode) override {}
    void ShowFrame(const std::uint8_t*, const platform::Dac&) override {
        const double now = emscripten_get_now();
        if (frames_ > 0) {
            Times& t = times_[CurrentPartName()];
            const double ms = now - returnedMs_;
            ++t.frames;
            t.totalMs += ms;
            if (ms > t.maxMs) t.maxMs = ms;
        }
        ++frames_;
        if (frames_ % FramesBetweenTurns == 0) emscripten_sleep(0);
        AdvanceToFrame(clock_, frames_, fps_);
        returnedMs_ = emscripten_get_now();
    }
    void Print() const {
        for (const auto& [part, t] : times_)
            std::printf("bench %s frames %ld mean %.3f max %.3f\n", part.c_str(), t.frames, t.totalMs / t.frames,
                        t.maxMs);
    }

private:
    platform::VirtualClock& clock_;
    double fps_;
    long frames_ = 0;
    double returnedMs_ = 0;
    std::map<std::string, Times> times_;
};
class HoldDisplay : public platform::Display {
public:
    HoldDisplay(platform::VirtualClock& clock, double fps) : clock_(clock), fps_(fps) {}
    void SetMode(platform::VideoMode) override {}
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override {
        if (frames_ == web_hold_frame(next_)) {
            canvas_.ShowFrame(screen, dac);
            web_held(static_cast<int>(frames_));
            ++next_;
        }
        ++frames_;
        if (frames_ % FramesBetweenTurns == 0) emscripten_sleep(0);
        AdvanceToFrame(clock_, frames_, fps_);
    }

private:
    platform::VirtualClock& clock_;
    double fps_;
    CanvasDisplay canvas_;
    long frames_ = 0;
    int next_ = 0;
};
}  // namespace

int RunDigest(std::uint64_t seed, double fps) {
    platform::VirtualClock clock;
    PageDigestDisplay display(clock, fps, stdout);
    const int code = PlayVirtualShow(seed, clock, display);
    std::fflush(stdout);
    return code;
}

int RunBench(std::uint64_t seed, double fps) {
    platform::VirtualClock clock;
    BenchDisplay display(clock, fps);
    const int code = PlayVirtualShow(seed, clock, display);
    display.Print();
    std::fflush(stdout);
    return code;
}

}  // namespace web

namespace web {
int RunHold(std::uint64_t seed, double fps) {
    platform::VirtualClock clock;
    HoldDisplay display(clock, fps);
    return PlayVirtualShow(seed, clock, display);
}
}  // namespace web
