#pragma once
// The files the program reads: a file noted here stays known by its device
// and inode for the rest of the run, so that nothing the program writes
// (the snapshot) lands on it, whatever path or link names it. A library of
// its own (fileio), below everything else, so that every part can note what
// it opens for reading.
#include <sys/types.h>

namespace fileio {

// Notes the file open on `fd` as one the program reads (nothing if fd is
// not open).
void NoteInputFile(int fd);

// True if the file of device `dev` and inode `ino` is one noted, or is open
// for reading in this process now (standard input among them).
bool IsInputFile(dev_t dev, ino_t ino);

}  // namespace fileio
