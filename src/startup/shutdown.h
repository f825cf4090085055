#pragma once
// The end of the body, after the last effect.

// Music stopped and driver released (unless there is no sound), ReleaseMemory, text mode.
void ShutDown();
// Pages D, C, B, A freed, the engine uninstalled, TextureBuffer freed. What is already free stays so.
void ReleaseMemory();
// The mock crash report, the removal of the three temporary files, the frees of the twelve blocks
// (one warning line per failure) and the closing line.
void WriteExitScreen();
