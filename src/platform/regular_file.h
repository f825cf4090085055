#pragma once
// Opening the program's files: none of them may be anything but a regular file.
#include <string>

namespace platform {

// open(2) with the given flags and mode, without waiting for the other end of a FIFO, and only for
// a regular file: anything else (a FIFO, a device, a directory) is refused with EACCES. The
// descriptor (blocking again) or -1 with errno set.
int OpenRegular(const std::string& name, int flags, int mode);

}  // namespace platform
