#pragma once
// The capture's own threads leave the signals sent from outside to the main thread, whose waits
// they are meant to end; only the faults a thread causes itself stay its own.
#include <pthread.h>
#include <signal.h>

// While one is in scope, the threads started inherit a mask that blocks those signals.
class OutsideSignalsBlocked {
public:
    OutsideSignalsBlocked() {
        sigset_t blocked;
        sigfillset(&blocked);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&blocked, sig);
        pthread_sigmask(SIG_BLOCK, &blocked, &old_);
    }
    ~OutsideSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    OutsideSignalsBlocked(const OutsideSignalsBlocked&) = delete;
    OutsideSignalsBlocked& operator=(const OutsideSignalsBlocked&) = delete;

private:
    sigset_t old_;
};
