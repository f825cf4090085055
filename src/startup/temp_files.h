#pragma once
// The temporary directory and the four embedded files written into it, so that the sound kit and
// the loaders can read them by name.

// Without a directory option the files go into a fresh private directory (mode 0700) under the
// system's temporary directory ($TMPDIR or /tmp); RemovePrivateTempDir removes it again at the end
// when it is empty (files that stay, like an unplayed module, keep it).
void MakePrivateTempDir();
void RemovePrivateTempDir();

// Each file: created (an existing one truncated, a symbolic link not followed), one write of its
// whole length, closed. A failing step ends the program with its DOS error number.
void WriteTempFiles();

// The four files erased again and the private directory removed, for a run that stops before the
// show (the block dump, the bench).
void RemoveTempFiles();
