#pragma once
// What stands in for the XMS memory driver: an in-process store of numbered blocks with a capacity,
// allocated by kilobytes, answering with the driver's error codes.
#include <cstdint>
#include <map>
#include <vector>

namespace platform {

// Driver error codes (returned in BL).
enum XmsCode : std::uint8_t {
    XmsOutOfMemory = 0xA0,
    XmsOutOfHandles = 0xA1,
    XmsInvalidHandle = 0xA2,
    XmsInvalidSourceHandle = 0xA3,
    XmsInvalidSourceOffset = 0xA4,
    XmsInvalidDestHandle = 0xA5,
    XmsInvalidDestOffset = 0xA6,
    XmsInvalidLength = 0xA7,
};

#pragma pack(push, 1)
// The move record of function 0Bh, 16 bytes little-endian. With handle 0 the offset names
// conventional memory; here that memory is passed beside the record, and the field keeps only the
// low 32 bits of its address for the record's sake.
struct XmsMoveRecord {
    std::uint32_t length;
    std::uint16_t sourceHandle;
    std::uint32_t sourceOffset;
    std::uint16_t destHandle;
    std::uint32_t destOffset;
};
#pragma pack(pop)
static_assert(sizeof(XmsMoveRecord) == 16);

class XmsDriver {
public:
    explicit XmsDriver(std::uint32_t capacityKb = 16384, int handles = 32);

    // Each returns true (AX = 1) or false with the error code in `error`.
    bool Allocate(std::uint16_t kilobytes, std::uint16_t& handle, std::uint8_t& error);  // 09h
    bool Free(std::uint16_t handle, std::uint8_t& error);                                // 0Ah
    bool Move(const XmsMoveRecord& record, void* conventional, std::uint8_t& error);     // 0Bh

    std::uint32_t FreeKb() const { return capacityKb_ - usedKb_; }
    int Calls() const { return calls_; }  // driver functions called so far

private:
    std::uint32_t capacityKb_;
    std::uint32_t usedKb_ = 0;
    int maxHandles_;
    int calls_ = 0;
    std::uint16_t nextHandle_ = 1;
    std::map<std::uint16_t, std::vector<std::uint8_t>> blocks_;
};

// The installed machine's driver (platform/machine.h); nullptr when it has none.
XmsDriver* TheXmsDriver();

}  // namespace platform
