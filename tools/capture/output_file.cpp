#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int CreateOutputFile(const std::string& path, int& err) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = NotARegularFile;
        close(fd);
        return -1;
    }
    // Emptied only once it is known to be a regular file of ours to replace.
    if (fcntl(fd, F_SETFL, 0) != 0 || ftruncate(fd, 0) != 0) {
        err = errno;
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const void* bytes, std::size_t size, int& err) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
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
    std::string why;
    switch (err) {
        case ENXIO:  // a FIFO nobody reads, a device that is not there
        case NotARegularFile: why = "something other than a regular file is in the way"; break;
        case ELOOP: why = "a symbolic link is in the way, and links are not followed"; break;
        case EFBIG: why = "the file size limit was reached (ulimit -f)"; break;
        default: why = std::strerror(err); break;
    }
    return "cannot write " + path + ": " + why;
}
