#include "backend/pulse_audio_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "platform/module_player.h"

struct PulseAudioOutput::Connection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    ModulePlayer* player = nullptr;
    int rate = 0;
    std::uint64_t written = 0;  // frames handed to the server
    // Nothing is mixed before Start: the mixer counts its frames from the start of the stream it
    // is told of after Open, and the stream's first frame must be the mixer's first.
    bool started = false;

    ~Connection() {
        if (!loop) return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);  // the write callback runs on this loop's thread
        pa_threaded_mainloop_free(loop);
    }

    // The server asks for more: as much as it asks, mixed now.
    static void Write(pa_stream* s, std::size_t bytes, void* user) {
        auto* self = static_cast<Connection*>(user);
        if (!self->started || bytes == 0) return;
        void* data = nullptr;
        if (pa_stream_begin_write(s, &data, &bytes) < 0 || !data) return;
        const std::size_t frames = bytes / 4;
        self->player->Render(static_cast<std::int16_t*>(data), frames);
        pa_stream_write(s, data, frames * 4, nullptr, 0, PA_SEEK_RELATIVE);
        self->written += frames;
    }

    static void Signal(void* user) { pa_threaded_mainloop_signal(static_cast<Connection*>(user)->loop, 0); }
    static void ContextState(pa_context*, void* user) { Signal(user); }
    static void StreamState(pa_stream*, void* user) { Signal(user); }
    static void Done(pa_stream*, int, void* user) { Signal(user); }

    // Waits, with the loop locked, until the context or the stream is ready; false when it failed.
    bool WaitForContext() {
        return WaitUntil([this] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                         [this] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) != 0; });
    }
    bool WaitForStream() {
        return WaitUntil([this] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                         [this] { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) != 0; });
    }
    template <class Ready, class Good>
    bool WaitUntil(Ready ready, Good good) {
        while (!ready()) {
            if (!good()) return false;
            pa_threaded_mainloop_wait(loop);
        }
        return true;
    }

    void Cork(int cork) {
        pa_threaded_mainloop_lock(loop);
        if (!cork && !started) {
            started = true;
            Write(stream, pa_stream_writable_size(stream), this);
        }
        if (pa_operation* op = pa_stream_cork(stream, cork, Done, this)) {
            while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
            pa_operation_unref(op);
        }
        pa_threaded_mainloop_unlock(loop);
    }
};

PulseAudioOutput::PulseAudioOutput() = default;
PulseAudioOutput::~PulseAudioOutput() { Close(); }

bool PulseAudioOutput::Open(int rate, int bufferFrames, ModulePlayer& player) {
    Close();
    auto c = std::make_unique<Connection>();
    c->player = &player;
    c->rate = rate;
    c->loop = pa_threaded_mainloop_new();
    if (!c->loop) return false;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "demo");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
    c->context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(c->loop), "demo", props);
    pa_proplist_free(props);
    if (!c->context) return false;
    pa_context_set_state_callback(c->context, Connection::ContextState, c.get());
    // No server is started for us: without one the next output is tried.
    if (pa_context_connect(c->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    pa_threaded_mainloop_lock(c->loop);
    if (pa_threaded_mainloop_start(c->loop) < 0 || !c->WaitForContext()) {
        pa_threaded_mainloop_unlock(c->loop);
        return false;
    }
    const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(rate), 2};
    c->stream = pa_stream_new(c->context, "music", &format, nullptr);
    bool ready = false;
    if (c->stream) {
        pa_stream_set_state_callback(c->stream, Connection::StreamState, c.get());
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
    pa_threaded_mainloop_unlock(c->loop);
    if (!ready) return false;
    rate_ = rate;
    c_ = std::move(c);
    return true;
}

void PulseAudioOutput::Start() {
    if (c_) c_->Cork(0);
}

void PulseAudioOutput::Stop() {
    if (c_) c_->Cork(1);
}

void PulseAudioOutput::Close() { c_.reset(); }

std::uint64_t PulseAudioOutput::HeardFrame() {
    if (!c_) return 0;
    pa_threaded_mainloop_lock(c_->loop);
    pa_usec_t played = 0;
    const bool known = pa_stream_get_time(c_->stream, &played) == 0;
    const std::uint64_t written = c_->written;
    pa_threaded_mainloop_unlock(c_->loop);
    if (!known || written == 0) return 0;
    const auto frame = static_cast<std::uint64_t>(static_cast<unsigned __int128>(played) * rate_ / 1000000);
    return std::min(frame, written - 1);
}
