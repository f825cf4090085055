#pragma once
// The fuzzer's input as a file the readers can open by name, held in memory (memfd) so that no run,
// however it ends, leaves a file behind. The name is /proc/self/fd/N, valid in this process only.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

class MemoryFile {
public:
    explicit MemoryFile(const char* label) : fd_(memfd_create(label, MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The file's whole content from now on.
    void Fill(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(fd_, 0) != 0) std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
    }
    const std::string& Path() const { return path_; }
    int Fd() const { return fd_; }

private:
    int fd_;
    std::string path_;
};
