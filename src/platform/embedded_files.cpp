#include "platform/embedded_files.h"

#include <cstring>

namespace platform {

// Scans for an exact, case-sensitive match; the span returned is a view, not a copy.
std::span<const std::uint8_t> EmbeddedData(const char* name) {
    for (const auto& f : EmbeddedFiles())
        if (std::strcmp(f.name, name) == 0) return f.data;
    return {};
}

}  // namespace platform
