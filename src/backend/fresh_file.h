#pragma once
// Files the programs write into directories they do not own (-d's directory, demo-capture's --out,
// a timeline): each is made new at its name. A regular file already there is unlinked first, so
// that its data, which other names (hard links) may share, is left as it was; a symbolic link, a
// directory or anything else at the name is refused and left alone. Nothing is opened that was not
// just created, so a FIFO at the name is never waited on and a device is never written to.
#include <string>

namespace backend {

// The error of a name that holds something other than a regular file, a directory or a symbolic
// link (errno values are positive).
constexpr int NotARegularFile = -1;

// A descriptor open for writing on a new empty file, made with mode (less the umask), or -1 with
// the reason in err: ELOOP for a symbolic link, EISDIR for a directory, NotARegularFile, or what
// unlinking or creating reported.
int CreateFreshFile(const std::string& path, int mode, int& err);

// Why a file could not be created or written, in words a user can act on.
std::string FileProblem(int err);

}  // namespace backend
