#include "backend/pulse_audio_output.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "backend/program_name.h"
#include "backend/pulse_session.h"
#include "backend/thread_priority.h"
#include "platform/interrupt.h"
#include "platform/module_player.h"

namespace backend {

namespace {
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

struct PulseAudioOutput::Connection : PulseSession {
    platform::ModulePlayer* player = nullptr;
    std::uint64_t written = 0;  // frames handed to the server
    // Nothing is mixed before Start: the mixer counts its frames from the start of the stream it
    // is told of after Open, and the stream's first frame must be the mixer's first.
    bool started = false;
    // The server went away: the program's thread mixes from here on.
    bool lost = false;
    bool prioritised = false;  // the loop's thread, which mixes, asked for the processor first

    ~Connection() { Close(); }  // the write callback reads the members above

    // The server asks for more: as much as it asks, mixed now.
    static void Write(pa_stream* s, std::size_t bytes, void* user) {
        auto* self = static_cast<Connection*>(user);
        if (!self->started || self->lost || bytes == 0) return;
        if (!self->prioritised && pa_threaded_mainloop_in_thread(self->loop)) {
            AskForPriority(Urgency::Sound);
            self->prioritised = true;
        }
        void* data = nullptr;
        if (pa_stream_begin_write(s, &data, &bytes) < 0 || !data) return;
        const std::size_t frames = bytes / 4;
        self->player->Render(static_cast<std::int16_t*>(data), frames);
        pa_stream_write(s, data, frames * 4, nullptr, 0, PA_SEEK_RELATIVE);
        self->written += frames;
    }

    void Cork(int cork) {
        pa_threaded_mainloop_lock(loop);
        if (!cork && !started) {
            started = true;
            Write(stream, pa_stream_writable_size(stream), this);
        }
        Finish(pa_stream_cork(stream, cork, OperationDone, static_cast<PulseSession*>(this)));
        pa_threaded_mainloop_unlock(loop);
    }
};

PulseAudioOutput::PulseAudioOutput() = default;
PulseAudioOutput::~PulseAudioOutput() { Close(); }

bool PulseAudioOutput::Open(int rate, int bufferFrames, platform::ModulePlayer& player) {
    Close();
    auto c = std::make_unique<Connection>();
    c->player = &player;
    c->giveUp = platform::InterruptRequested;
    const std::unique_ptr<pa_proplist, void (*)(pa_proplist*)> props(pa_proplist_new(), pa_proplist_free);
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, "demo");
    pa_proplist_sets(props.get(), PA_PROP_MEDIA_ROLE, "game");
    const bool connected = c->Connect("demo", props.get());
    unanswered_ = c->unanswered;
    if (!connected) return false;
    pa_threaded_mainloop_lock(c->loop);
    bool ready = false;
    if (c->NewStream("music", PA_SAMPLE_S16NE, rate)) {
        pa_stream_set_write_callback(c->stream, Connection::Write, c.get());
        // The whole way to the device in about one mixing buffer; the server asks for a quarter
        // of it at a time.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(bufferFrames * 4);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(bufferFrames);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        ready = pa_stream_connect_playback(c->stream, nullptr, &attr, flags, nullptr, nullptr) == 0 &&
                c->WaitForStream();
    }
    unanswered_ = c->unanswered;
    // Only the attempt to connect is given up for a Ctrl-C: a show it cuts short still stops its
    // stream as it ends.
    c->giveUp = nullptr;
    pa_threaded_mainloop_unlock(c->loop);
    if (!ready) return false;
    rate_ = rate;
    playing_ = false;
    askedFor_ = 0;
    askedHeard_ = 0;
    lost_ = false;
    heard_ = 0;
    heardNs_ = NowNs();
    c_ = std::move(c);
    return true;
}

void PulseAudioOutput::Start() {
    if (!c_) return;
    c_->Cork(0);
    playing_ = true;
    askedNs_ = NowNs();
}

void PulseAudioOutput::Stop() {
    if (!c_) return;
    playing_ = false;
    c_->Cork(1);
}

void PulseAudioOutput::Close() { c_.reset(); }

std::uint64_t PulseAudioOutput::HeardFrame() {
    if (!c_) return 0;
    if (lost_) return ByClock();
    const std::int64_t now = NowNs();
    pa_threaded_mainloop_lock(c_->loop);
    const std::uint64_t written = c_->written;
    const bool asked = written != askedFor_;
    if (asked) {
        askedFor_ = written;
        askedNs_ = now;
    }
    // A playing stream is asked for more many times a second: a server that has not asked for as
    // long as any wait on it may last has stopped.
    const bool stalled = playing_ && now - askedNs_ > static_cast<std::int64_t>(PulseSession::PatienceUs) * 1000;
    const bool going = !stalled && !c_->unanswered && PA_STREAM_IS_GOOD(pa_stream_get_state(c_->stream));
    pa_usec_t played = 0;
    const bool known = going && pa_stream_get_time(c_->stream, &played) == 0;
    c_->lost = !going;
    pa_threaded_mainloop_unlock(c_->loop);
    if (!going) {
        // Stopped, it went on playing what it had until it last asked for more.
        if (stalled) {
            heard_ = askedHeard_;
            heardNs_ = askedNs_;
        }
        lost_ = true;
        std::fprintf(stderr, "%s: the sound server went away; the show goes on without sound\n", backend::ProgramName());
        return ByClock();
    }
    if (known && written > 0) {
        const auto frame = static_cast<std::uint64_t>(static_cast<unsigned __int128>(played) * rate_ / 1000000);
        heard_ = std::min(frame, written - 1);
        heardNs_ = now;
    }
    if (asked) askedHeard_ = heard_;
    return heard_;
}

std::uint64_t PulseAudioOutput::ByClock() {
    const std::int64_t elapsed = std::max<std::int64_t>(0, NowNs() - heardNs_);
    const std::uint64_t frame =
        heard_ + static_cast<std::uint64_t>(static_cast<unsigned __int128>(elapsed) * rate_ / 1000000000);
    // Mixed to nowhere as far as the clock has come, so that the music's position is there to ask.
    std::array<std::int16_t, 2 * 1024> nowhere;
    for (std::uint64_t rendered = c_->player->FramesRendered(); rendered <= frame;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(nowhere.size() / 2, frame + 1 - rendered));
        c_->player->Render(nowhere.data(), n);
        rendered += n;
    }
    return frame;
}

}  // namespace backend
