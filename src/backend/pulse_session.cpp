#include "backend/pulse_session.h"

#include <cstdint>

namespace {
template <class Ready, class Good>
bool WaitUntil(pa_threaded_mainloop* loop, Ready ready, Good good) {
    while (!ready()) {
        if (!good()) return false;
        pa_threaded_mainloop_wait(loop);
    }
    return true;
}

void ContextState(pa_context*, void* session) { PulseSession::Signal(session); }
void StreamState(pa_stream*, void* session) { PulseSession::Signal(session); }
}  // namespace

void PulseSession::Signal(void* session) { pa_threaded_mainloop_signal(static_cast<PulseSession*>(session)->loop, 0); }
void PulseSession::OperationDone(pa_stream*, int, void* session) { Signal(session); }

void PulseSession::Close() {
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
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    context = nullptr;
    stream = nullptr;
}

bool PulseSession::Connect(const char* name, pa_proplist* properties) {
    loop = pa_threaded_mainloop_new();
    if (!loop) return false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    context = properties ? pa_context_new_with_proplist(api, name, properties) : pa_context_new(api, name);
    if (!context) return false;
    pa_context_set_state_callback(context, ContextState, this);
    // No server is started for us: without one the caller goes on without it.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    pa_threaded_mainloop_lock(loop);
    const bool ready = pa_threaded_mainloop_start(loop) == 0 &&
                       WaitUntil(
                           loop, [this] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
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
        loop, [this] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
        [this] { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) != 0; });
}

void PulseSession::Finish(pa_operation* operation) {
    if (!operation) return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
    pa_operation_unref(operation);
}
