/*
 * Replaces a file by writing a temporary one beside it and renaming that over the old name. Signal
 * handlers, installed only during the call, remove the temporary file if the run is ended. They
 * share one static path and flag, so calls must not overlap.
 */
#include "tools/tlgmake/write_file_safely.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// The temporary file being written, removed if a signal ends the run.
char g_tmp_path[4096];
volatile sig_atomic_t g_tmp_live = 0;

extern "C" void RemoveTmpAndDie(int sig) {
  if (g_tmp_live) unlink(g_tmp_path);
  // Raising the signal again under its default action lets the parent process see which signal
  // ended the run.
  signal(sig, SIG_DFL);
  raise(sig);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string& error) {
  std::string tmpl = path + ".tmp.XXXXXX";
  if (tmpl.size() >= sizeof g_tmp_path) {
    error = "name too long";
    return false;
  }
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');

  const int sigs[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  struct sigaction sa {}, old[4];
  sa.sa_handler = RemoveTmpAndDie;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 4; ++i) sigaction(sigs[i], &sa, &old[i]);
  auto restore = [&] {
    g_tmp_live = 0;
    for (int i = 0; i < 4; ++i) sigaction(sigs[i], &old[i], nullptr);
  };

  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = std::strerror(errno);
    restore();
    return false;
  }
  // The path is copied before the flag is raised, because the handler uses it once the flag is
  // set.
  std::memcpy(g_tmp_path, name.data(), name.size());
  g_tmp_live = 1;

  auto fail = [&](int err) {
    error = std::strerror(err);
    close(fd);
    unlink(name.data());
    restore();
    return false;
  };

  // mkstemp makes the file private; give it the mode a new file would get.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once; a mask of 022 gives mode
  // 0644.
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) return fail(errno);

  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    const int err = errno;
    unlink(name.data());
    error = std::strerror(err);
    restore();
    return false;
  }
  if (rename(name.data(), path.c_str()) != 0) {
    const int err = errno;
    unlink(name.data());
    error = std::strerror(err);
    restore();
    return false;
  }
  restore();
  // Make the rename itself durable.
  const int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
