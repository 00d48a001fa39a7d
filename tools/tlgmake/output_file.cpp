#include "tools/tlgmake/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/tlgmake/errors.h"

namespace {

// The signals whose default action ends the program and that can be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};
// Faults in the program itself; caught only while a named temporary exists.
constexpr int kFaultSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

// A named temporary file to remove if a signal ends the run.
char g_named[PATH_MAX + 32];
volatile sig_atomic_t g_named_live = 0;
// While an output folder lives, a signal is only noted here.
volatile sig_atomic_t g_hold = 0;
volatile sig_atomic_t g_held_signal = 0;

extern "C" void OnEndingSignal(int sig) {
  if (g_hold) {
    if (g_held_signal == 0) g_held_signal = sig;
    return;
  }
  if (g_named_live) unlink(g_named);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns
}

void Catch(int sig) {
  struct sigaction sa {}, old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // ignored by whoever started us: stays so
  sa.sa_handler = OnEndingSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Errno(const std::string& name, int err) { return Shown(name) + ": " + std::strerror(err); }

// Blocks every signal that can be blocked while it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// A name in `dir` beside `base` that nothing has yet, for a link or rename.
std::string FreshName(const std::string& dir, const std::string& base, int attempt) {
  static std::atomic<unsigned> counter{0};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%u.%d", static_cast<long>(getpid()),
                counter++, attempt);
  return dir + "/" + base + suffix;
}

// Gives the new file the target's mode (and owner), or a new file's mode.
void SetMode(int fd, const OutputTarget& t) {
  if (t.exists) {
    if (t.st.st_uid != geteuid() || t.st.st_gid != getegid())
      (void)!fchown(fd, t.st.st_uid, t.st.st_gid);  // where allowed
    if (fchmod(fd, t.st.st_mode & 07777) != 0) throw Failure{Errno(t.name, errno)};
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) throw Failure{Errno(t.name, errno)};
  }
}

}  // namespace

OutputTarget ResolveOutput(const std::string& name) {
  OutputTarget t;
  t.name = name;
  std::string path = name;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) throw Failure{Errno(name, errno)};
      break;  // a new file (perhaps the target of a dangling link)
    }
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode)) throw Failure{Shown(name) + ": not a regular file; not overwritten"};
      t.exists = true;
      t.st = st;
      break;
    }
    if (hops == 40) throw Failure{Errno(name, ELOOP)};
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) throw Failure{Errno(name, errno)};
    link.resize(static_cast<size_t>(n));
    path = link[0] == '/' || path.find('/') == std::string::npos ? link
                                                                  : DirectoryOf(path) + "/" + link;
  }
  t.path = path;
  return t;
}

bool IsTarget(const OutputTarget& t, const struct stat& st) {
  return t.exists && st.st_dev == t.st.st_dev && st.st_ino == t.st.st_ino;
}

void CheckNotInput(const OutputTarget& t, const std::string& input) {
  struct stat st {};
  const int ok = input == "-" ? fstat(0, &st) : stat(input.c_str(), &st);
  if (ok == 0 && IsTarget(t, st))
    throw Failure{Shown(t.name) + ": is also an input; not overwritten"};
}

void InstallOutputSignals() {
  for (int sig : kEndingSignals) Catch(sig);
  signal(SIGXFSZ, SIG_IGN);
}

OutputFile::OutputFile(const OutputTarget& target) : target_(target) {
  const std::string dir = DirectoryOf(target_.path);
  fd_ = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a named one, removed on every ending.
    std::string tmpl = target_.path + ".tmp.XXXXXX";
    if (tmpl.size() >= sizeof g_named) throw Failure{Errno(target_.name, ENAMETOOLONG)};
    for (int sig : kFaultSignals) Catch(sig);
    {
      SignalsHeld held;
      fd_ = mkostemp(tmpl.data(), O_CLOEXEC);
      if (fd_ >= 0) {
        std::memcpy(g_named, tmpl.c_str(), tmpl.size() + 1);
        g_named_live = 1;
        named_ = tmpl;
      }
    }
  }
  if (fd_ < 0) throw Failure{Errno(target_.name, errno)};
  writer_ = std::make_unique<FdWriter>(fd_, Shown(target_.name));
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!named_.empty()) {
    SignalsHeld held;
    unlink(named_.c_str());
    g_named_live = 0;
  }
}

void OutputFile::Commit() {
  writer_->Flush();
  SetMode(fd_, target_);
  if (fsync(fd_) != 0) throw Failure{Errno(target_.name, errno)};
  const std::string dir = DirectoryOf(target_.path), base = BaseOf(target_.path);
  {
    SignalsHeld held;
    std::string from = named_;
    if (from.empty()) {
      // Give the unnamed file a name, under the signals held, then rename it.
      const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
      for (int attempt = 0;; ++attempt) {
        from = FreshName(dir, base, attempt);
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, from.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST || attempt == 100) throw Failure{Errno(target_.name, errno)};
      }
    }
    if (rename(from.c_str(), target_.path.c_str()) != 0) {
      const int err = errno;
      unlink(from.c_str());
      named_.clear();
      g_named_live = 0;
      throw Failure{Errno(target_.name, err)};
    }
    named_.clear();
    g_named_live = 0;
  }
  if (close(fd_) != 0) {
    fd_ = -1;
    throw Failure{Errno(target_.name, errno)};
  }
  fd_ = -1;
  // Make the rename itself durable.
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    fsync(d);
    close(d);
  }
}

OutputFolder::OutputFolder(const OutputTarget& target) : target_(target) {
  const std::string dir = DirectoryOf(target_.path), base = BaseOf(target_.path);
  std::string tmpl = dir + "/." + base + ".tmp.XXXXXX";
  g_held_signal = 0;
  g_hold = 1;
  if (mkdtemp(tmpl.data()) == nullptr) {
    const int err = errno;
    g_hold = 0;
    throw Failure{Errno(target_.name, err)};
  }
  folder_ = tmpl;
  inner_ = folder_ + "/" + base;
}

void OutputFolder::Remove() {
  if (folder_.empty()) return;
  if (DIR* d = opendir(folder_.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") unlink((folder_ + "/" + n).c_str());
    }
    closedir(d);
  }
  rmdir(folder_.c_str());
  folder_.clear();
}

OutputFolder::~OutputFolder() {
  Remove();
  g_hold = 0;
  if (const int sig = g_held_signal) {
    signal(sig, SIG_DFL);
    raise(sig);
  }
}

void OutputFolder::CheckSignal() {
  if (const int sig = g_held_signal) {
    Remove();
    g_hold = 0;
    signal(sig, SIG_DFL);
    raise(sig);
  }
}

void OutputFolder::Commit() {
  const std::string dir = DirectoryOf(target_.path), base = BaseOf(target_.path);
  std::vector<std::string> names;
  if (DIR* d = opendir(folder_.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  for (const std::string& n : names) {
    const std::string from = folder_ + "/" + n;
    const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure{Errno(target_.name, errno)};
    try {
      if (n == base) SetMode(fd, target_);
      if (fsync(fd) != 0) throw Failure{Errno(target_.name, errno)};
    } catch (...) {
      close(fd);
      throw;
    }
    close(fd);
  }
  CheckSignal();
  {
    SignalsHeld held;
    for (const std::string& n : names) {
      const std::string to = n == base ? target_.path : dir + "/" + n;
      if (rename((folder_ + "/" + n).c_str(), to.c_str()) != 0)
        throw Failure{Errno(n == base ? target_.name : to, errno)};
    }
  }
}
