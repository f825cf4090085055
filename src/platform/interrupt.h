#pragma once
// An interrupt asked for from outside (a signal): the keyboards report it as a key press, so a show
// ends through its normal shutdown. Safe to set from a signal handler.
namespace platform {

bool InterruptRequested();
void RequestInterrupt();

}  // namespace platform
