#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/halt.h"
#include "platform/regular_file.h"

namespace platform {

int DosErrorFromErrno(int err) {
    switch (err) {
        case ENOENT: return 2;
        case ENOTDIR:
        case ENAMETOOLONG: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return 101;
        case EIO: return 100;
        default: return 5;  // access denied covers the rest: permissions, links, read-only media
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

int InputFile::Open(const std::string& name) {
    if (fd_ >= 0) Close();
    if (name.empty()) return 2;
    fd_ = OpenRegular(name, O_RDONLY, 0);
    return fd_ < 0 ? DosErrorFromErrno(errno) : 0;
}

int InputFile::Read(void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return 103;
    auto* p = static_cast<unsigned char*>(buffer);
    while (got < length) {
        ssize_t n = ::read(fd_, p + got, length - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return DosErrorFromErrno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

std::int64_t InputFile::Size() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

int InputFile::Seek(std::int64_t position) {
    if (fd_ < 0) return 103;
    if (position < 0 || ::lseek(fd_, position, SEEK_SET) < 0) return 25;  // seek error
    return 0;
}

int InputFile::Close() {
    if (fd_ < 0) return 103;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : DosErrorFromErrno(errno);
}

void InputFile::ReadExact(void* buffer, std::size_t length) {
    std::size_t got = 0;
    CheckIo(Read(buffer, length, got));
    if (got < length) RunError(100);
}

void CheckIo(int dosError) {
    if (dosError != 0) RunError(dosError);
}

bool FileCanBeOpened(const std::string& name) {
    InputFile f;
    return f.Open(name) == 0;
}

int EraseFile(const std::string& name) {
    if (::unlink(name.c_str()) != 0) return DosErrorFromErrno(errno);
    return 0;
}

}  // namespace platform
