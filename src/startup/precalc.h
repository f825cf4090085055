#pragma once
// What the body does between the temporary files and the sound dialogue.
#include "showdata/settings.h"

// RowOffset, the twelve extended-memory blocks, pages D, C, B, A, TextureBuffer, the engine and
// BallObject; then text mode and the machine line.
void StartupPreparations();
// The progress bar and the twelve maps and textures, each stored into its block. A refused store
// ends the program through XmsFatal.
void Precalculate();
