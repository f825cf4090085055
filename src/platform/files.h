#pragma once
// Files as DOS programs see them: operations report DOS error numbers, which also serve as exit codes
// (2 file not found, 3 path not found, 5 access denied, 100 disk read error, 101 disk write error).
#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace platform
