#pragma once
// The temporary directory and the four embedded files written into it, so that the sound kit and
// the loaders can read them by name.

// Without a directory option the files go into a fresh private directory (mode 0700) under the
// system's temporary directory ($TMPDIR or /tmp). It is the program's alone: RemovePrivateTempDir
// removes it with everything in it, and so does every other end of the process (a fatal signal
// included). A directory given with -d keeps the files the run leaves there.
void MakePrivateTempDir();
void RemovePrivateTempDir();

// Each file: created (an existing one truncated, a symbolic link not followed, anything but a regular
// file refused with access denied), one write of its whole length, closed. A failing step ends the
// program with its DOS error number.
void WriteTempFiles();

// The four files erased again and the private directory removed, for a run that stops before the
// show (the block dump, the bench).
void RemoveTempFiles();
