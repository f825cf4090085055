#pragma once
// Files as DOS programs see them: operations report DOS error numbers, which also serve as exit codes
// (2 file not found, 3 path not found, 5 access denied, 100 disk read error, 101 disk write error).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

int DosErrorFromErrno(int err);

// A file opened for reading. Every failure is a DOS error number; 0 is success.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    int Open(const std::string& name);  // regular files only; anything else is access denied
    int Read(void* buffer, std::size_t length, std::size_t& got);
    std::int64_t Size() const;
    int Seek(std::int64_t position);
    int Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // Reads exactly length bytes; a short file ends the program with run-time error 100, any other
    // failure with its own number.
    void ReadExact(void* buffer, std::size_t length);

private:
    int fd_ = -1;
};

// The run time's fatal form: a non-zero DOS error ends the program with its report.
void CheckIo(int dosError);

// True when the name is not empty and the file can be opened for reading.
bool FileCanBeOpened(const std::string& name);

// Deletes a file; 0 or the DOS error number.
int EraseFile(const std::string& name);

// Every file is opened without waiting for the other end of a FIFO and refused as access denied when
// it is not a regular file (a FIFO, a device, a directory).

// Created new, one write of the whole data, closed: 0, or the DOS error of the failing step (3 for a
// missing directory, 101 when the disk took fewer bytes). A file already at the name is replaced by
// the new one, never written through, so a hard link's other names keep their data; a symbolic
// link or anything else that is no regular file is refused as access denied and left alone.
int WriteNewFile(const std::string& name, std::span<const std::uint8_t> data);
// Creates fileName and deletes it again; true when both worked and the name is not empty. A file the
// user keeps under that name is left alone: the probe then uses a fresh name of its own beside it.
bool ProbeWritable(const std::string& fileName);
// A fresh directory (mode 0700) named prefix + six random characters under the system's temporary
// directory ($TMPDIR or /tmp): 0 and its path without the closing '/', or the DOS error.
int MakePrivateDirectory(const std::string& prefix, std::string& path);

// The file of that name, or, when there is none, one in the same directory whose name differs only
// in letter case; the name itself when neither exists.
std::string FindFileIgnoringCase(const std::string& path);
// Up to maxBytes from offset on; false when the file cannot be opened or read.
bool ReadFileAt(const std::string& name, std::uint32_t offset, std::size_t maxBytes,
                std::vector<std::uint8_t>& bytes);
// From offset to the end of an open file, which is left open, but never more than maxBytes.
bool ReadAllFrom(int fd, std::uint32_t offset, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

}  // namespace platform
