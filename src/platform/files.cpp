#include "platform/files.h"

#include "platform/halt.h"

// The run time's policy over the platform's file operations: every platform ends the program the
// same way on the same failure.
namespace platform {

void InputFile::ReadExact(void* buffer, std::size_t length) {
    std::size_t got = 0;
    CheckIo(Read(buffer, length, got));
    if (got < length) RunError(100);
}

void CheckIo(int dosError) {
    if (dosError != 0) RunError(dosError);
}

}  // namespace platform
