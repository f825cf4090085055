#include "startup/temp_files.h"

#include "platform/embedded_files.h"
#include "platform/files.h"
#include "platform/halt.h"
#include "showdata/settings.h"

namespace {
std::string gPrivateDir;  // the directory MakePrivateTempDir made, without the closing '/'
}  // namespace

void MakePrivateTempDir() {
    std::string dir;
    platform::CheckIo(platform::MakePrivateDirectory("zingos-", dir));
    gPrivateDir = dir;
    TempDir = dir + '/';
}

void RemovePrivateTempDir() {
    if (gPrivateDir.empty()) return;
    platform::RemoveEmptyDirectory(gPrivateDir);  // stays, as it should, while files are left in it
    gPrivateDir.clear();
}

void RemoveTempFiles() {
    for (const auto& file : EmbeddedFiles()) platform::EraseFile(TempDir + file.name);
    RemovePrivateTempDir();
}

void WriteTempFiles() {
    for (const auto& file : EmbeddedFiles()) platform::CheckIo(platform::WriteNewFile(TempDir + file.name, file.data));
}
