// The page's part of platform/endings.h. A page has no terminal and no signals; its private
// directory lives in the in-memory file system and is removed with everything in it when the
// program ends, however it ends (RunProgram's end, an exception, the page going away).
#include <filesystem>
#include <string>

#include "platform/endings.h"

namespace platform {
namespace {
std::string gPrivateDir;
}  // namespace

void NoteScrollRegion(bool) {}

void SetPrivateDirectory(const std::string& dir) { gPrivateDir = dir; }

void RemovePrivateDirectory() {
    if (gPrivateDir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(gPrivateDir, ec);
    gPrivateDir.clear();
}

}  // namespace platform
