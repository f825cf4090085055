/*
 * Writes the embedded files into TempDir and erases them again; TempDir must be set before either.
 */
#include "startup/temp_files.h"

#include "platform/embedded_files.h"
#include "platform/endings.h"
#include "platform/files.h"
#include "platform/halt.h"
#include "showdata/settings.h"

void MakePrivateTempDir() {
    std::string dir;
    // Checked before the directory is registered, so a failed creation registers nothing for
    // removal.
    platform::CheckIo(platform::MakePrivateDirectory("zingos-", dir));
    platform::SetPrivateDirectory(dir);
    // File names are appended directly, hence the slash.
    TempDir = dir + '/';
}

void RemovePrivateTempDir() { platform::RemovePrivateDirectory(); }

void RemoveTempFiles() {
    for (const auto& file : platform::EmbeddedFiles()) platform::EraseFile(TempDir + file.name);
    RemovePrivateTempDir();
}

void WriteTempFiles() {
    for (const auto& file : platform::EmbeddedFiles()) platform::CheckIo(platform::WriteNewFile(TempDir + file.name, file.data));
}
