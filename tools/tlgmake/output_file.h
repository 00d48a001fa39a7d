#pragma once
// Outputs that are never seen half written and never land on an input.
//
// The file written is the one the name leads to: a symbolic link is
// followed and its target replaced, not the link. A name that leads to
// something other than a regular file (a directory, a device, a FIFO) is
// refused. The new content goes to an unnamed temporary file in the target's
// folder (O_TMPFILE), which is linked in under a temporary name and renamed
// over the target only when complete, with signals held for those two
// steps; where the file system has no unnamed files a named one is used and
// removed on every signal that ends the program. An existing target keeps
// its permission bits (and its owner and group where allowed).
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/tlgmake/byte_sink.h"

struct OutputTarget {
  std::string name;   // as given, for messages
  std::string path;   // the file to replace: `name` with symbolic links followed
  bool exists = false;
  struct stat st {};  // of `path` when it exists
};

// Follows `name` and checks what it leads to; throws Failure when that is
// not a regular file (or cannot be examined).
OutputTarget ResolveOutput(const std::string& name);

// True when `st` (of an input) is the target itself.
bool IsTarget(const OutputTarget& t, const struct stat& st);

// Throws Failure "NAME: is also an input; not overwritten" when the named
// file `input` (or, for "-", standard input) is the target.
void CheckNotInput(const OutputTarget& t, const std::string& input);

// Sets up the signal handling that removes a temporary output on any
// ending; also makes a write past the file size limit a reported error
// (SIGXFSZ ignored). Call once at start.
void InstallOutputSignals();

// A temporary file beside the target, written through a buffer.
class OutputFile {
 public:
  explicit OutputFile(const OutputTarget& target);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  FdWriter& writer() { return *writer_; }
  // Flushes, syncs and puts the file in place of the target.
  void Commit();

 private:
  OutputTarget target_;
  int fd_ = -1;
  std::string named_;  // the temporary file's name when it has one
  std::unique_ptr<FdWriter> writer_;
};

// A temporary folder beside the target for outputs that a library writes
// by name (possibly as several files). Signals that end the program are
// held back while it lives: call CheckSignal() between steps; it cleans up
// and ends the program as the signal would have.
class OutputFolder {
 public:
  explicit OutputFolder(const OutputTarget& target);
  ~OutputFolder();  // removes the folder and what is in it
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Where the library writes: the folder and the target's own file name.
  const std::string& path() const { return inner_; }
  void CheckSignal();
  // Moves every file of the folder beside the target (the one named like
  // the target over it, keeping its mode).
  void Commit();

 private:
  void Remove();
  OutputTarget target_;
  std::string folder_, inner_;
};
