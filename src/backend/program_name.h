#pragma once
// The name the program was started under, for its messages: the build tree's demo and
// demo-capture are installed as zingos and zingos-capture, and each says what the user typed.
namespace backend {

// Takes the last part of argv[0]; the fallback stays when there is none.
void NameProgram(const char* argv0, const char* fallback);
const char* ProgramName();

}  // namespace backend
