#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "backend/fresh_file.h"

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

namespace {
// Without waiting for the other end of a FIFO, and only a regular file: anything else (a FIFO, a
// device, a directory) is refused as access denied. The descriptor, blocking again, or -1 and errno.
int OpenRegular(const std::string& name, int flags, int mode = 0) {
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
}  // namespace

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

int InputFile::Open(const std::string& name) {
    if (fd_ >= 0) Close();
    if (name.empty()) return 2;
    fd_ = OpenRegular(name, O_RDONLY);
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

bool FileCanBeOpened(const std::string& name) {
    InputFile f;
    return f.Open(name) == 0;
}

int EraseFile(const std::string& name) {
    if (::unlink(name.c_str()) != 0) return DosErrorFromErrno(errno);
    return 0;
}

namespace {
// What DOS says when something cannot be created: a missing directory is "path not found".
int CreateError(int err) { return err == ENOENT ? 3 : DosErrorFromErrno(err); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}
}  // namespace

int WriteNewFile(const std::string& name, std::span<const std::uint8_t> data) {
    int err = 0;
    const int fd = backend::CreateFreshFile(name, 0600, err);
    if (fd < 0) return CreateError(err);
    const ssize_t written = ::write(fd, data.data(), data.size());
    int error = 0;
    if (written < 0)
        error = DosErrorFromErrno(errno);
    else if (static_cast<std::size_t>(written) < data.size())
        error = 101;  // the disk took fewer bytes than were written
    if (::close(fd) != 0 && error == 0) error = DosErrorFromErrno(errno);
    return error;
}

bool ProbeWritable(const std::string& fileName) {
    if (fileName.empty()) return false;
    // Created exclusively, so nothing that is already there is opened, truncated or followed.
    std::string created = fileName;
    int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST) return false;
        // The name is the user's: judge the directory by a name nobody has.
        created = fileName + ".XXXXXX";
        fd = ::mkstemp(created.data());
        if (fd < 0) return false;
    }
    const bool closed = ::close(fd) == 0;
    return ::unlink(created.c_str()) == 0 && closed;
}

int MakePrivateDirectory(const std::string& prefix, std::string& path) {
    const char* base = std::getenv("TMPDIR");
    std::string dir = (base && *base) ? base : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir != "/") dir += '/';
    dir += prefix + "XXXXXX";
    if (!::mkdtemp(dir.data())) return CreateError(errno);
    path = dir;
    return 0;
}

std::string FindFileIgnoringCase(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    const fs::path p(path);
    const std::string wanted = p.filename().string();
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::string best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Of several that match, the first in byte order, so the choice does not depend on the
        // order the directory lists them in.
        if (SameIgnoringCase(name, wanted) && (best.empty() || name < best)) best = name;
    }
    if (best.empty()) return path;
    return p.has_parent_path() ? (p.parent_path() / best).string() : best;
}

bool ReadFileAt(const std::string& name, std::uint32_t offset, std::size_t maxBytes,
                std::vector<std::uint8_t>& bytes) {
    const int fd = OpenRegular(name, O_RDONLY);
    if (fd < 0) return false;
    bytes.resize(maxBytes);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}

bool ReadAllFrom(int fd, std::uint32_t offset, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
    // Read straight into the vector, a chunk of room at a time: nothing large on the stack.
    constexpr std::size_t Chunk = 65536;
    off_t at = offset;
    while (bytes.size() < maxBytes) {
        const std::size_t had = bytes.size();
        bytes.resize(had + std::min(Chunk, maxBytes - had));
        const ssize_t n = ::pread(fd, bytes.data() + had, bytes.size() - had, at);
        bytes.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        at += n;
    }
    return true;
}

}  // namespace platform
