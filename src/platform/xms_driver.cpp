/*
 * Keeps extended memory as numbered byte vectors and checks each request before it changes a
 * block. Allocate and Free keep usedKb_ equal to the sum of the block sizes, and Move copies
 * between blocks or to and from the caller's conventional memory. A refused call still counts in
 * calls_.
 */
#include "platform/xms_driver.h"

#include <cstring>

namespace platform {

XmsDriver::XmsDriver(std::uint32_t capacityKb, int handles)
    : capacityKb_(capacityKb), maxHandles_(handles) {}

bool XmsDriver::Allocate(std::uint16_t kilobytes, std::uint16_t& handle, std::uint8_t& error) {
    ++calls_;
    handle = 0;
    if (static_cast<int>(blocks_.size()) >= maxHandles_) {
        error = XmsOutOfHandles;
        return false;
    }
    // usedKb_ never exceeds capacityKb_, so this unsigned subtraction cannot wrap, as adding the
    // request to usedKb_ might.
    if (kilobytes > capacityKb_ - usedKb_) {
        error = XmsOutOfMemory;
        return false;
    }
    while (nextHandle_ == 0 || blocks_.count(nextHandle_)) ++nextHandle_;  // 0 never names a block
    handle = nextHandle_++;
    // A request for 0 KB succeeds with an empty block that still takes up a handle.
    blocks_[handle].assign(std::size_t{kilobytes} * 1024, 0);
    usedKb_ += kilobytes;
    return true;
}

bool XmsDriver::Free(std::uint16_t handle, std::uint8_t& error) {
    ++calls_;
    auto it = blocks_.find(handle);
    if (it == blocks_.end()) {
        error = XmsInvalidHandle;
        return false;
    }
    usedKb_ -= static_cast<std::uint32_t>(it->second.size() / 1024);
    blocks_.erase(it);
    return true;
}

bool XmsDriver::Move(const XmsMoveRecord& record, void* conventional, std::uint8_t& error) {
    ++calls_;
    if (record.length % 2 != 0) {
        error = XmsInvalidLength;
        return false;
    }
    auto end = [&](std::uint16_t handle, std::uint32_t offset, std::uint8_t badHandle,
                   std::uint8_t badOffset) -> std::uint8_t* {
        // For handle 0 the pointer passed in is already the address, so the record's offset is not
        // used.
        if (handle == 0) {
            if (!conventional) error = badHandle;
            return static_cast<std::uint8_t*>(conventional);
        }
        auto it = blocks_.find(handle);
        if (it == blocks_.end()) {
            error = badHandle;
            return nullptr;
        }
        // The sum needs 64 bits: offset 0xFFFFFFFF plus length 2 would wrap to 1 in 32 and pass
        // the test.
        if (std::uint64_t{offset} + record.length > it->second.size()) {
            error = badOffset;
            return nullptr;
        }
        return it->second.data() + offset;
    };
    std::uint8_t* src = end(record.sourceHandle, record.sourceOffset, XmsInvalidSourceHandle,
                            XmsInvalidSourceOffset);
    if (!src) return false;
    std::uint8_t* dst =
        end(record.destHandle, record.destOffset, XmsInvalidDestHandle, XmsInvalidDestOffset);
    if (!dst) return false;
    // Both ends may lie in the same block and overlap, which memmove allows and memcpy does not.
    std::memmove(dst, src, record.length);
    return true;
}

}  // namespace platform
