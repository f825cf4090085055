#include "startup/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/endings.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/halt.h"
#include "startup/embedded_files.h"
#include "startup/options.h"

namespace {
// What DOS says when something cannot be created: a missing directory is "path not found".
int CreateError(int err) { return err == ENOENT ? 3 : platform::DosErrorFromErrno(err); }

[[noreturn]] void IoFailure(int dosError, int fd) {
    if (fd >= 0) ::close(fd);  // as DOS closes the handles of a program that ends
    platform::RunError(dosError);
}

void WriteTempFile(const std::string& name, std::span<const std::uint8_t> data) {
    const int fd = platform::OpenRegular(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (fd < 0) IoFailure(CreateError(errno), -1);
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) IoFailure(platform::DosErrorFromErrno(errno), fd);
    // The disk took fewer bytes than were written.
    if (static_cast<std::size_t>(written) < data.size()) IoFailure(101, fd);
    if (::close(fd) != 0) IoFailure(platform::DosErrorFromErrno(errno), -1);
}
}  // namespace

void MakePrivateTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string dir = (base && *base) ? base : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir != "/") dir += '/';
    dir += "zingos-XXXXXX";
    if (!::mkdtemp(dir.data())) platform::RunError(CreateError(errno));
    platform::SetPrivateDirectory(dir);
    TempDir = dir + '/';
}

void RemovePrivateTempDir() { platform::RemovePrivateDirectory(); }

void WriteTempFiles() {
    for (const auto& file : EmbeddedFiles()) WriteTempFile(TempDir + file.name, file.data);
}
