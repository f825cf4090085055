/*
 * Passes block operations to the extended-memory driver. Each one goes through DriverReady first,
 * and failure comes back as 0 or false, with handle 0 standing for no block.
 */
#include "xms/xms.h"

platform::XmsDriver* XmsEntry = nullptr;
std::uint8_t XmsError = 0;
platform::XmsMoveRecord XmsMove{};

namespace {
// Every operation clears the error, then finds the driver if none is known yet.
bool DriverReady() {
    XmsError = 0;
    if (!XmsEntry) DetectXms();
    return XmsEntry != nullptr;
}

// Keeps the low 32 bits, which is all the move record holds; Move is therefore given the full
// pointer as well.
std::uint32_t LowAddress(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}
}  // namespace

bool DetectXms() {
    XmsError = 0;
    XmsEntry = platform::TheXmsDriver();
    return XmsEntry != nullptr;
}

std::uint16_t AllocXms(std::uint16_t kilobytes) {
    if (!DriverReady()) return 0;
    std::uint16_t handle = 0;
    if (!XmsEntry->Allocate(kilobytes, handle, XmsError)) return 0;
    return handle;
}

bool FreeXms(std::uint16_t handle) {
    if (!DriverReady()) return false;
    return XmsEntry->Free(handle, XmsError);
}

bool CopyToXms(const void* source, std::uint32_t length, std::uint16_t handle, std::uint32_t offset) {
    if (!DriverReady()) return false;
    if (handle == 0) return false;  // a move with handle 0 would address conventional memory
    // Length, then source handle and offset, then destination handle and offset; handle 0 marks
    // the side in ordinary memory.
    XmsMove = {length, 0, LowAddress(source), handle, offset};
    return XmsEntry->Move(XmsMove, const_cast<void*>(source), XmsError);
}

bool CopyFromXms(std::uint16_t handle, std::uint32_t offset, std::uint32_t length, void* dest) {
    if (!DriverReady()) return false;
    // Refused with XmsError still 0, so callers must go by the result.
    if (handle == 0) return false;
    XmsMove = {length, handle, offset, 0, LowAddress(dest)};
    return XmsEntry->Move(XmsMove, dest, XmsError);
}

// Frees no blocks and leaves XmsMove as it was.
void ResetXmsStore() {
    XmsEntry = nullptr;
    XmsError = 0;
}
