/*
 * Writes whole buffers to new files and reports a failure as a number in err, which WriteError
 * puts into words; err is left alone by WriteAll when all goes well.
 */
#include "output_file.h"

#include <unistd.h>

#include <cerrno>

#include "backend/fresh_file.h"

int CreateOutputFile(const std::string& path, int& err) { return backend::CreateFreshFile(path, 0644, err); }

bool WriteAll(int fd, const void* bytes, std::size_t size, int& err) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        // write may take only part: of 100 bytes it may accept 60, and the next round offers the
        // other 40.
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno and would loop forever, so it counts as a full disk.
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, int& err) {
    const int fd = CreateOutputFile(path, err);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes.data(), bytes.size(), err);
    if (close(fd) != 0 && written) {
        err = errno;
        return false;
    }
    return written;
}

std::string WriteError(const std::string& path, int err) {
    return "cannot write " + path + ": " + backend::FileProblem(err);
}
