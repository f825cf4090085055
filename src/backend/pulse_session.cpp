/*
 * Turns PulseAudio's asynchronous callbacks into blocking calls with a time limit. Connect starts
 * the loop thread and waits for the context; NewStream and WaitForStream then bring up the stream
 * on what is left of the same deadline, and Finish waits out a single request. These waits go
 * through WaitUntil, which sleeps on the loop until a state change, a finished operation or the
 * tick signals it. Once one runs out, unanswered stays set and later ones fail at once.
 */
#include "backend/pulse_session.h"

#include <pulse/rtclock.h>

#include <cstdint>
#include <new>

namespace backend {

namespace {
constexpr pa_usec_t TickUs = 50 * PA_USEC_PER_MSEC;

void ContextState(pa_context*, void* session) { PulseSession::Signal(session); }
void StreamState(pa_stream*, void* session) { PulseSession::Signal(session); }
}  // namespace

void PulseSession::Signal(void* session) { pa_threaded_mainloop_signal(static_cast<PulseSession*>(session)->loop, 0); }
void PulseSession::OperationDone(pa_stream*, int, void* session) { Signal(session); }

void PulseSession::Tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* session) {
    auto* self = static_cast<PulseSession*>(session);
    // A time event fires once, so it rearms itself here until WaitUntil disarms it with
    // PA_USEC_INVALID.
    pa_context_rttime_restart(self->context, event, pa_rtclock_now() + TickUs);
    Signal(session);
}

// With the loop locked: until ready(), while good(), up to the deadline or a giveUp.
template <class Ready, class Good>
bool PulseSession::WaitUntil(pa_usec_t deadline, Ready ready, Good good) {
    if (unanswered) return false;
    pa_context_rttime_restart(context, tick_, pa_rtclock_now() + TickUs);
    bool done = false;
    // Readiness is tested before the deadline, so an answer that arrives just in time still
    // counts.
    while (!(done = ready()) && good()) {
        if (pa_rtclock_now() >= deadline || (giveUp && giveUp())) {
            unanswered = true;
            break;
        }
        // Sleeping releases the loop's lock, which lets the callbacks run. Any signal ends the
        // sleep, hence the loop around it; with no other signal the tick does, so a 2 s limit is
        // overrun by about 50 ms at most.
        pa_threaded_mainloop_wait(loop);
    }
    pa_context_rttime_restart(context, tick_, PA_USEC_INVALID);
    return done;
}

void PulseSession::Close() {
    // Makes a second call harmless: a derived destructor closes first, then the base one does
    // again.
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (tick_) pa_threaded_mainloop_get_api(loop)->time_free(tick_);
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // Stopping joins the loop's thread, which needs this lock to finish, so holding it would
    // deadlock.
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    context = nullptr;
    stream = nullptr;
    tick_ = nullptr;
}

bool PulseSession::Connect(const char* name, pa_proplist* properties) {
    connectDeadline_ = pa_rtclock_now() + PatienceUs;
    loop = pa_threaded_mainloop_new();
    if (!loop) return false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    // A context is not made when its memory pool cannot be.
    context = properties ? pa_context_new_with_proplist(api, name, properties) : pa_context_new(api, name);
    // Here and on the false returns, what was already made stays in the members for Close to free.
    if (!context) throw std::bad_alloc();
    tick_ = pa_context_rttime_new(context, PA_USEC_INVALID, Tick, this);
    pa_context_set_state_callback(context, ContextState, this);
    // No server is started for us: without one the caller goes on without it.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    // Held from before the thread starts, so no state change can slip in between the first test
    // and the sleep.
    pa_threaded_mainloop_lock(loop);
    const bool ready = pa_threaded_mainloop_start(loop) == 0 &&
                       WaitUntil(
                           connectDeadline_, [this] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                           [this] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) != 0; });
    pa_threaded_mainloop_unlock(loop);
    return ready;
}

bool PulseSession::NewStream(const char* name, pa_sample_format_t sampleFormat, int rate) {
    const pa_sample_spec format{sampleFormat, static_cast<std::uint32_t>(rate), 2};
    stream = pa_stream_new(context, name, &format, nullptr);
    if (!stream) return false;
    pa_stream_set_state_callback(stream, StreamState, this);
    return true;
}

bool PulseSession::WaitForStream() {
    return WaitUntil(
        connectDeadline_, [this] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
        [this] { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) != 0; });
}

void PulseSession::Finish(pa_operation* operation) {
    if (!operation) return;
    // If an earlier wait ran out, this returns false at once and the operation is cancelled.
    const bool ran = WaitUntil(
        pa_rtclock_now() + PatienceUs, [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
        [] { return true; });
    // Its callback is not called once it is cancelled.
    if (!ran) pa_operation_cancel(operation);
    pa_operation_unref(operation);
}

}  // namespace backend
