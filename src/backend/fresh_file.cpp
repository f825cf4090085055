/*
 * Creates output files exclusively and turns the error of a failed attempt into text. Only when
 * the first create finds the name taken is the entry there looked at, and unlinked if it is a
 * regular file, before one more try.
 */
#include "backend/fresh_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace backend {

int CreateFreshFile(const std::string& path, int mode, int& err) {
    // A second try only when the name was taken again between the unlink and the create.
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd >= 0) return fd;
        // A name taken on both tries ends here, with EEXIST as the reported error.
        if (errno != EEXIST || attempt == 1) break;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            break;
        }
        if (!S_ISREG(st.st_mode)) {
            err = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : NotARegularFile;
            return -1;
        }
        // ENOENT means someone else removed the file first, which frees the name just as well.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) break;
    }
    err = errno;
    return -1;
}

std::string FileProblem(int err) {
    switch (err) {
        case NotARegularFile: return "something other than a regular file is in the way";
        case ELOOP: return "a symbolic link is in the way, and links are not followed";
        case EFBIG: return "the file size limit was reached (ulimit -f)";
        default: return std::strerror(err);
    }
}

}  // namespace backend
