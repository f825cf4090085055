// Files made new at a name: what stood there before decides whether the name gets a new file, and
// nothing it pointed to or shared its data with is ever written. The same for every writer that
// makes files in directories that are not the program's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "backend/fresh_file.h"
#include "backend/png.h"
#include "platform/files.h"
#include "startup_support.h"

namespace fs = std::filesystem;

namespace {
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FreshFile, WhatStandsAtTheNameDecides) {
    const fs::path root = startup_support::FreshTestDir("fresh_file");
    const fs::path at = root / "name", kept = root / "kept";
    const struct {
        const char* plant;
        std::function<void()> make;
        int err;  // 0: the name gets a new file
    } cases[] = {
        {"nothing", [] {}, 0},
        {"a file", [&] { std::ofstream(at) << "an old file of that name"; }, 0},
        {"a hard link", [&] { fs::create_hard_link(kept, at); }, 0},
        {"a symbolic link", [&] { fs::create_symlink(kept, at); }, ELOOP},
        {"a dangling symbolic link", [&] { fs::create_symlink(root / "nowhere", at); }, ELOOP},
        {"a FIFO", [&] { ::mkfifo(at.c_str(), 0600); }, backend::NotARegularFile},
        {"a directory", [&] { fs::create_directory(at); }, EISDIR},
    };
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    const struct {
        const char* name;
        std::function<int()> write;
        int refused;  // what write gives when the name is refused
    } writers[] = {
        {"CreateFreshFile", [&] {
             int err = 0;
             const int fd = backend::CreateFreshFile(at.string(), 0600, err);
             if (fd < 0) return err;
             const bool written = ::write(fd, bytes.data(), bytes.size()) == 3;
             return ::close(fd) == 0 && written ? 0 : EIO;
         }, 0},
        {"WriteNewFile", [&] { return platform::WriteNewFile(at.string(), bytes); }, 5},  // access denied
        {"WriteBytes", [&] { return backend::WriteBytes(at.string(), bytes) ? 0 : 1; }, 1},
    };
    for (const auto& w : writers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.name) + " over " + c.plant);
            fs::remove_all(at);
            std::ofstream(kept) << "keep me";
            c.make();
            const auto before = fs::symlink_status(at).type();
            EXPECT_EQ(w.write(), c.err == 0 ? 0 : w.refused != 0 ? w.refused : c.err);
            if (c.err == 0) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
                EXPECT_EQ(Contents(at), "new");
            } else {
                EXPECT_EQ(fs::symlink_status(at).type(), before) << "what was there is left alone";
            }
            EXPECT_EQ(Contents(kept), "keep me");
            EXPECT_EQ(fs::hard_link_count(kept), 1u);
            EXPECT_FALSE(fs::exists(root / "nowhere"));
        }
    }
    EXPECT_EQ(platform::WriteNewFile((root / "missing" / "name").string(), bytes), 3) << "path not found";
    fs::remove_all(root);
}

}  // namespace
