#pragma once
// A connection to a PulseAudio server (or PipeWire's server of the same protocol) on a loop thread
// of its own, with one stream on it: made, waited for and taken down the same way by the sound
// output and by the recorder of a sink's monitor. The stream's own callbacks are its user's.
//
// No wait on the server is longer than Patience: the connection and its stream get that much in
// all, each later request as much again. A server that lets a wait run out (or a wait given up) is
// taken to be there and not answering, and no later wait is begun.
#include <pulse/pulseaudio.h>

namespace backend {

struct PulseSession {
    static constexpr pa_usec_t PatienceUs = 2 * PA_USEC_PER_SEC;

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Asked while a wait goes on (a few times a second): true gives the wait up.
    bool (*giveUp)() = nullptr;
    // A wait ran out of time or was given up.
    bool unanswered = false;

    PulseSession() = default;
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;
    ~PulseSession() { Close(); }
    // The stream and the context disconnected, the loop stopped and freed. A user whose callbacks
    // reach its own members calls it from its own destructor, before those members go.
    void Close();

    // The loop and a context named name (with the properties, if any), connected without starting
    // a server, and the loop running; false when no server answers. Throws std::bad_alloc when the
    // context cannot be made: memory ran out.
    bool Connect(const char* name, pa_proplist* properties = nullptr);
    // With the loop locked: a stream of interleaved 16-bit stereo at rate, its state followed;
    // false when the server refuses it.
    bool NewStream(const char* name, pa_sample_format_t sampleFormat, int rate);
    // With the loop locked, after the stream's connect call: until it is ready; false when it failed.
    bool WaitForStream();
    // With the loop locked: until the operation has run (and unrefs it). An operation on the
    // stream is given OperationDone and the session as its callback.
    void Finish(pa_operation* operation);
    static void OperationDone(pa_stream*, int success, void* session);

    // Wakes whoever waits on the loop; the user data is the session.
    static void Signal(void* session);

private:
    template <class Ready, class Good>
    bool WaitUntil(pa_usec_t deadline, Ready ready, Good good);
    static void Tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* session);

    pa_time_event* tick_ = nullptr;  // wakes a wait to look at the time and at giveUp
    pa_usec_t connectDeadline_ = 0;  // for the connection and its stream
};

}  // namespace backend
