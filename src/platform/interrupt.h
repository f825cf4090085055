#pragma once
// An interrupt asked for from outside (a signal): the keyboards report it as a key press, so a show
// ends through its normal shutdown. Safe to set from a signal handler.
namespace platform {

bool InterruptRequested();
// True when one had been asked for already and not yet answered.
bool RequestInterrupt();
// A host that runs the program more than once in one process (the tests) has answered it.
void ForgetInterrupt();

}  // namespace platform
