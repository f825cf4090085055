// The engine's memory pool: a byte budget and what the engine's arrays hold of it.
#include <new>

#include "engine3d/engine.h"
#include "platform/halt.h"

namespace {
// Plain integers, so that arrays released during static destruction still find them.
std::uint32_t gBudget = DefaultEngineMemoryBudget;
std::uint32_t gInUse = 0;
}  // namespace

std::uint32_t EngineFreeMemory() { return gInUse < gBudget ? gBudget - gInUse : 0; }

void SetEngineMemoryBudget(std::uint32_t bytes) { gBudget = bytes; }

void* EngineGetMem(std::size_t bytes) {
    if (bytes > EngineFreeMemory()) platform::RunError(203);
    void* block = ::operator new(bytes);
    gInUse += static_cast<std::uint32_t>(bytes);
    return block;
}

void EngineFreeMem(void* block, std::size_t bytes) {
    ::operator delete(block);
    gInUse -= static_cast<std::uint32_t>(bytes);
}
