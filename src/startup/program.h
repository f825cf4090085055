#pragma once
// The program body: from the start line to the exit screen. Returns the exit code.
int RunDemo(int argc, char** argv);
