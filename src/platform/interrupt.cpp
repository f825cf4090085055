#include "platform/interrupt.h"

#include <atomic>

namespace platform {
namespace {
// Lock-free, so a signal handler may set it.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

bool InterruptRequested() { return gInterrupted.load(); }
bool RequestInterrupt() { return gInterrupted.exchange(true); }
void ForgetInterrupt() { gInterrupted.store(false); }

}  // namespace platform
