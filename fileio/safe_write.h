#pragma once
// Replacing a file safely, for every program and tool that writes one (the
// snapshot, tlgmake, the GDAL plugin's TLG files): one policy.
//
//  - The name is resolved first: symbolic links are followed hop by hop (a
//    dangling link names the file to make), a folder is refused, and so is
//    a file the program reads (fileio::IsInputFile) whatever name leads to
//    it; a device or FIFO is refused or, where the caller asks, written as
//    it stands (a snapshot to /dev/stdout).
//  - The content goes to a temporary file in the target's folder: unnamed
//    (O_TMPFILE) where the file system can, else a hidden ".tmp-XXXXXX"
//    one that is removed on failure, on destruction and, with
//    RemoveTemporariesOnSignals, on every signal that ends the program.
//  - Commit gives it the old file's mode and, where allowed, owner and
//    group (a new file: 0666 less the umask), syncs it, renames it over the
//    target and syncs the folder, so the target is never seen half written.
//
// Failures come back as a Problem and an errno value, for the caller to
// word in its own messages.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace fileio {

// The one same-file check: two files are one when device and inode agree.
bool SameFile(const struct stat& a, const struct stat& b);
// The same for two open descriptors (false if either cannot be examined).
bool SameFile(int fd_a, int fd_b);

// Devices and FIFOs at the target's name.
enum class Special { kRefuse, kWriteInPlace };

enum class Problem {
  kNone,
  kNotRegular,  // a folder, or (kRefuse) a device or FIFO
  kIsInput,     // a file the program reads
  kSystem,      // errno says why
};

struct WriteTarget {
  std::string name;       // as given, for messages
  std::string path;       // the file replaced: `name` with its links followed
  bool exists = false;    // something is at `path`
  bool in_place = false;  // a device or FIFO written as it stands
  struct stat st {};      // of `path` when it exists
  Problem problem = Problem::kNone;
  int error = 0;          // errno for kSystem
};

struct ResolveOptions {
  Special special = Special::kRefuse;
  bool folder_ok = false;  // take an existing folder (a caller that replaces one itself)
};

// Where `name` leads and whether it may be written; false with
// `t.problem` (and `t.error`) set when not.
bool ResolveTarget(const std::string& name, const ResolveOptions& options, WriteTarget& t);

// A file written beside its target and put in its place (or, in place, the
// device itself).
class SafeWriter {
 public:
  SafeWriter() = default;
  ~SafeWriter();  // removes the temporary file unless committed
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  // Opens the temporary file for `t` (resolved, without a problem); false
  // with errno set when it cannot (a missing folder: ENOENT).
  bool Open(const WriteTarget& t);
  // Where the content goes, or -1.
  int fd() const { return fd_; }
  // Once every byte is written through fd(): mode and owner, sync, rename
  // into place, folder sync; closes fd(). False with errno set.
  bool Commit();

 private:
  void Abandon();
  WriteTarget target_;
  int fd_ = -1;
  std::string named_;  // the temporary file's name when it has one
};

// Makes every signal that would end the program (and can be caught, and is
// not ignored) first remove the named temporary file of an open
// SafeWriter, then end it as it would have; a write past the file size
// limit becomes an error (SIGXFSZ ignored). For programs without handlers
// of their own for those signals.
void RemoveTemporariesOnSignals();

// While held (after RemoveTemporariesOnSignals), an ending signal is only
// noted: a caller in the middle of steps that must not be cut short calls
// HeldSignal() between them and, after cleaning up, ReleaseSignals(),
// which ends the program with the noted signal if there was one.
void HoldSignals();
int HeldSignal();
void ReleaseSignals();

// The system's reason why writing files into the folder of `path` failed,
// for a library that reported some consequence instead: "No space left on
// device" when its file system is full, "File too large" when a file there
// has reached the file size limit, else "".
std::string WriteFailureReason(const std::string& path);

}  // namespace fileio
