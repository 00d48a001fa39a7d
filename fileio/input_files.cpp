// The files the program reads: those noted, and those open for reading now.
#include "fileio/input_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace fileio {
namespace {

struct FileId {
  dev_t dev;
  ino_t ino;
};
// Built on the first call, so a file can be noted even while other static objects are being
// constructed.
std::vector<FileId>& Noted() {
  static std::vector<FileId> noted;
  return noted;
}

// True if descriptor fd is open for reading on that file.
bool ReadsFile(int fd, dev_t dev, ino_t ino) {
  const int flags = ::fcntl(fd, F_GETFL);
  // A closed number makes F_GETFL fail, and an O_PATH descriptor cannot read; O_RDWR passes the
  // test and counts as reading.
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_WRONLY) return false;
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

}  // namespace

void NoteInputFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  for (const FileId& f : Noted())
    if (f.dev == st.st_dev && f.ino == st.st_ino) return;
  Noted().push_back({st.st_dev, st.st_ino});
}

bool IsInputFile(dev_t dev, ino_t ino) {
  for (const FileId& f : Noted())
    if (f.dev == dev && f.ino == ino) return true;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    bool found = false;
    const int own = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      // Skips . and .., which are not numbers, and the descriptor that opendir itself holds on the
      // listing.
      if (end == e->d_name || *end != '\0' || fd == own) continue;
      if (ReadsFile(static_cast<int>(fd), dev, ino)) found = true;
    }
    ::closedir(d);
    return found;
  }
  // Without /proc the descriptor numbers are tried in turn: a limit of 1024 tests 0 to 1023, and
  // an unknown or very large limit tests 0 to 65535.
  const long max = ::sysconf(_SC_OPEN_MAX);
  for (int fd = 0; fd < (max > 0 && max < 65536 ? max : 65536); ++fd)
    if (ReadsFile(fd, dev, ino)) return true;
  return false;
}

}  // namespace fileio
