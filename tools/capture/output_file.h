#pragma once
// The files demo-capture writes into the user's directories, made new at their names as
// backend/fresh_file.h makes them: a file already there is replaced (its other hard links keep
// their data), a symbolic link, a FIFO, a device or a directory at the name is refused at once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A descriptor open for writing on a new empty regular file, or -1 with the reason in err (an errno
// value or backend::NotARegularFile).
int CreateOutputFile(const std::string& path, int& err);
// All the bytes to fd; false with the reason in err.
bool WriteAll(int fd, const void* bytes, std::size_t size, int& err);
// The whole file at once; false with the reason in err.
bool WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, int& err);
// "cannot write PATH: why", in words a user can act on.
std::string WriteError(const std::string& path, int err);
