#pragma once
// The program body: from the start line to the exit screen.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ProgramSettings {
    // Seeds the random generator instead of the time of day, so that a run can be repeated.
    std::optional<std::uint64_t> seed;
    // The count on the start line when the caller took words of the command line out of the
    // arguments (its own options): every word counts, as DOS counted them. Unset: the arguments'.
    std::optional<std::size_t> argumentCount = std::nullopt;
};

// The units' start-up code, in the order the program has always run it: rounding mode, sound unit,
// 3D engine unit (text mode, banner), extended-memory store.
void InitialiseUnits();
void SeedRandom(const ProgramSettings& settings);
// The first stretch of the road, from the start line to the finished progress bar: options,
// temporary files, seed, start-up preparations and the twelve precalculations.
void RunStartup(const std::vector<std::string>& args, const ProgramSettings& settings);

// The whole program on the installed machine (platform/machine.h), with the command-line arguments
// (without the program name). However it ends, the exit handlers run, memory is given back, an
// empty private temporary directory is removed and the terminal is put back. Returns the exit code.
int RunProgram(const std::vector<std::string>& args, const ProgramSettings& settings = {});
