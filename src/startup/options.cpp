#include "startup/options.h"

#include <initializer_list>
#include <string_view>

#include "gfx/vga.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/halt.h"

namespace {
bool IsOneOf(const std::string& arg, std::initializer_list<std::string_view> forms) {
    for (auto form : forms)
        if (arg == form) return true;
    return false;
}

// Test 3 of the option loop: the argument after the option names the directory. An empty one names
// none (it would otherwise become the root directory, "/").
void TakeTempDir(const std::vector<std::string>& args, std::size_t& i) {
    if (i == args.size() || args[i].empty()) {
        SetTextMode();
        platform::WriteLn("You must spesify where temporary files should be stored!!");
        platform::Halt(100);
    }
    ++i;
    TempDir = args[i - 1];
    if (TempDir.back() != '/') TempDir += '/';
    if (!DirectoryWritable(TempDir + "a")) {
        SetTextMode();
        platform::WriteLn(platform::Utf8ToCp437(TempDir));
        platform::WriteLn("Biip.... wRoNg! that directory or drive does not exist!");
        platform::Halt(200);
    }
}
}  // namespace

bool DirectoryWritable(const std::string& fileName) { return platform::ProbeWritable(fileName); }

void StartBody(std::size_t argumentCount) {
    TempDir.clear();
    AutoDetectSound = true;
    platform::WriteLn(std::to_string(argumentCount));
}

void ReadOptions(const std::vector<std::string>& args) {
    // 1-based like the command line; the directory option moves the index past its argument.
    for (std::size_t i = 1; i <= args.size(); ++i) {
        if (IsOneOf(args[i - 1], {"-s", "-S", "/s", "/S"})) AutoDetectSound = false;
        if (IsOneOf(args[i - 1], {"/GuBo", "-GuBo"})) {
            platform::WriteLn("GuBo77 sends his LoVe");
            platform::Halt(0);
        }
        if (IsOneOf(args[i - 1], {"-D", "/D", "-d", "/d"})) TakeTempDir(args, i);
        if (IsOneOf(args[i - 1], {"-H", "?", "-h", "/?", "-?"})) AutoDetectSound = false;
    }
}
