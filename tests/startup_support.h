#pragma once
// What the start-up tests share: a fresh directory for each test, a look at what lies in one, and
// the exit screen of a normal run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace startup_support {

// An empty directory under the system's temporary directory, named after the running test.
inline std::filesystem::path FreshTestDir(const std::string& prefix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir = std::filesystem::temp_directory_path() /
                     (prefix + "_" + std::to_string(::getpid()) + "_" + test->test_suite_name() + "_" + test->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The names in a directory, sorted.
inline std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The exit screen of a run in which every block was freed, row by row.
inline const std::vector<std::string> ExitScreen = {
    "Quarzic Hollowgrind ZiNGoS                                            Vembry-Q7Z",
    "",
    "",
    "ZiNGoS Quarzic bug at E034:4327    (ai ai ai)",
    "",
    "Debug information:",
    "x = 2",
    "ZiNG oS overflow",
    "",
    "",
    "",
    "",
    "GuBo says : 71 117 66 11  101 82  107 117 76 33 33 33 33",
};

}  // namespace startup_support
