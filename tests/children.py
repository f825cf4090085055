"""What the test scripts' helper processes share: none outlives the script that started it."""
import ctypes
import signal

_libc = ctypes.CDLL("libc.so.6", use_errno=True)


def die_with_parent():
    """For preexec_fn: the child is killed when the script ends, however it ends (a timeout's
    SIGKILL, a killed ctest), even in a session of its own."""
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
