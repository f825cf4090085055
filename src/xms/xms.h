#pragma once
// The extended-memory block store: detect the driver, allocate a block by kilobytes, free it, copy
// memory into a block and copy a block back out.
#include <cstdint>

#include "platform/xms_driver.h"

// The driver's entry; null until a driver has been found.
extern platform::XmsDriver* XmsEntry;
// The driver's error code of the last failed call; 0 after a success or when no driver was found.
extern std::uint8_t XmsError;
// The unit's one move record.
extern platform::XmsMoveRecord XmsMove;

bool DetectXms();
std::uint16_t AllocXms(std::uint16_t kilobytes);
bool FreeXms(std::uint16_t handle);
bool CopyToXms(const void* source, std::uint32_t length, std::uint16_t handle, std::uint32_t offset);
bool CopyFromXms(std::uint16_t handle, std::uint32_t offset, std::uint32_t length, void* dest);

// Back to the state of program start: no driver known.
void ResetXmsStore();
