#pragma once
// Outputs that are never seen half written and never land on an input: a
// single file through fileio's safe writer (fileio/safe_write.h: links
// followed, devices and FIFOs refused, mode and owner kept, synced and
// renamed into place), and the data sets a library writes by name, in a
// temporary folder whose every file is then checked and moved the same way.
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileio/safe_write.h"
#include "tools/tlgmake/byte_sink.h"

// Where an output's name leads (fileio's safe writer resolves it).
using OutputTarget = fileio::WriteTarget;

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
  std::vector<struct stat> ids_;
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
  fileio::SafeWriter file_;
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
