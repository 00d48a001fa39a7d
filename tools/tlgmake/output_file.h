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

#include <functional>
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
// not a regular file (a folder too, with `folder_ok`) or cannot be examined.
OutputTarget ResolveOutput(const std::string& name, bool folder_ok = false);

// True when `st` (of an input) is the target itself.
bool IsTarget(const OutputTarget& t, const struct stat& st);

// The files a run reads, by device and inode, so that no output lands on one
// whatever name leads to it.
class InputFiles {
 public:
  void Add(const struct stat& st);
  // Adds the file `name` leads to ("-": standard input), if there is one.
  void AddName(const std::string& name);
  bool Has(const struct stat& st) const;
  // Throws Failure "NAME: is also an input; not overwritten" when `t` is one.
  void CheckNot(const OutputTarget& t) const;

 private:
  std::vector<std::pair<dev_t, ino_t>> ids_;
};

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
// by name (possibly as several files, or as a folder). Its name carries
// nothing of the target's (no extension a driver could take for an archive).
// Signals that end the program are held back while it lives: call
// CheckSignal() between steps; it cleans up and ends the program as the
// signal would have.
class OutputFolder {
 public:
  explicit OutputFolder(const OutputTarget& target);
  ~OutputFolder();  // removes the folder and what is in it
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Where the library writes: the folder and the target's own file name.
  const std::string& path() const { return inner_; }
  void CheckSignal();

  struct Placement {
    const InputFiles* inputs = nullptr;  // none of these is written or removed
    // Files beside the target that belong to the old data set and are
    // removed when the new one takes their place (a Shapefile's stale
    // spatial index, ...); names the new data set writes are replaced anyway.
    std::vector<std::string> stale;
    // Whether an existing folder at a name the library wrote as a folder may
    // be replaced (it is a data set of the same kind); else it is refused.
    std::function<bool(const std::string& path)> folder_replaceable;
  };
  // Puts every file and folder of the temporary folder beside the target
  // (the one named like the target over it, keeping its mode), all or none:
  // each name is checked as the target is (a link is followed, what is not
  // a regular file, or a folder for a folder, is refused, and so is an
  // input) before any is moved, and a failed move puts back what was there.
  // Then removes the stale files.
  void Commit(const Placement& placement);

 private:
  void Remove();
  OutputTarget target_;
  std::string folder_, inner_;
};

// The reason a write into the folder of `path` failed when the library
// writing gave none that says so: "No space left on device" when its file
// system is full, "File too large" at the file size limit, else "".
std::string WriteFailureReason(const std::string& path);
