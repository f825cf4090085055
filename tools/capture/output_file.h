#pragma once
// The files demo-capture writes into the user's directories. They are created or replaced without
// following a symbolic link at the name, and only as regular files: a FIFO or a device there is
// refused at once instead of being waited on or written through.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The error of a name that holds something other than a regular file (errno values are positive).
constexpr int NotARegularFile = -1;

// A descriptor open for writing on an empty regular file, or -1 with the reason in err.
int CreateOutputFile(const std::string& path, int& err);
// All the bytes to fd; false with the reason in err.
bool WriteAll(int fd, const void* bytes, std::size_t size, int& err);
// The whole file at once; false with the reason in err.
bool WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, int& err);
// "cannot write PATH: why", in words a user can act on.
std::string WriteError(const std::string& path, int err);
