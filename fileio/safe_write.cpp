/*
 * Replaces a file by rename, so that a reader finds either the old contents or the whole new ones.
 * ResolveTarget follows the links and fills a WriteTarget, SafeWriter::Open makes a temporary in
 * the target's folder, and Commit sets its mode, syncs it and renames it over the target; devices
 * and pipes are written directly. A temporary that needs a name shares it with the signal handler
 * through g_named. RemoveTemporariesOnSignals has to run before Open for faults to be covered too.
 */
#include "fileio/safe_write.h"

#include <fcntl.h>
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <ftw.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "fileio/input_files.h"

namespace fileio {
namespace {

// The signals whose default action ends the program and that can be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};
// Faults in the program itself; caught only while a named temporary exists.
constexpr int kFaultSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

// A named temporary file to remove if a signal ends the run.
char g_named[PATH_MAX + 32];
// Set only once g_named holds the full name, and changed with signals blocked, so the handler
// cannot unlink a half-written or stale path.
volatile sig_atomic_t g_named_live = 0;
volatile sig_atomic_t g_handlers = 0;
// While held, a signal is only noted here.
volatile sig_atomic_t g_hold = 0;
volatile sig_atomic_t g_held_signal = 0;

extern "C" void OnEndingSignal(int sig) {
  // Faults are not held: returning from the handler would run the faulting instruction again. Of
  // several held signals the first is kept.
  if (g_hold && sig != SIGABRT && sig != SIGBUS && sig != SIGFPE && sig != SIGILL &&
      sig != SIGSEGV && sig != SIGSYS && sig != SIGTRAP) {
    if (g_held_signal == 0) g_held_signal = sig;
    return;
  }
  if (g_named_live) unlink(g_named);
  // Ending by the signal itself lets the parent process see the real cause instead of an exit
  // code.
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

// Blocks every signal that can be blocked while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool Fail(WriteTarget& t, Problem p, int error = 0) {
  t.problem = p;
  t.error = error;
  return false;
}

void SyncFolder(const std::string& dir) {
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    fsync(d);
    close(d);
  }
}

}  // namespace

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameFile(int fd_a, int fd_b) {
  struct stat a {}, b {};
  return fd_a >= 0 && fd_b >= 0 && fstat(fd_a, &a) == 0 && fstat(fd_b, &b) == 0 && SameFile(a, b);
}

// Links are followed by hand because a rename over a link would replace the link, and because a
// dangling link still has to yield the path to create. On success with t.exists false the file is
// new.
bool ResolveTarget(const std::string& name, const ResolveOptions& options, WriteTarget& t) {
  t = WriteTarget{};
  t.name = name;
  std::string path = name;
  if (path.empty()) return Fail(t, Problem::kSystem, ENOENT);
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return Fail(t, Problem::kSystem, errno);
      break;  // a new file (perhaps the target of a dangling link)
    }
    if (!S_ISLNK(st.st_mode)) {
      t.exists = true;
      t.st = st;
      break;
    }
    // Forty links are followed; a forty-first, or a loop, gives ELOOP.
    if (hops == 40) return Fail(t, Problem::kSystem, ELOOP);
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return Fail(t, Problem::kSystem, errno);
    link.resize(static_cast<size_t>(n));
    // A relative link counts from the folder that holds it: a/b pointing to ../c becomes a/../c.
    path = link[0] == '/' || path.find('/') == std::string::npos ? link
                                                                  : DirectoryOf(path) + "/" + link;
  }
  t.path = path;
  if (!t.exists) return true;
  if (IsInputFile(t.st.st_dev, t.st.st_ino)) return Fail(t, Problem::kIsInput);
  if (S_ISREG(t.st.st_mode)) return true;
  if (S_ISDIR(t.st.st_mode)) return options.folder_ok ? true : Fail(t, Problem::kNotRegular, EISDIR);
  if (options.special == Special::kRefuse) return Fail(t, Problem::kNotRegular);
  t.in_place = true;
  return true;
}

SafeWriter::~SafeWriter() { Abandon(); }

void SafeWriter::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!named_.empty()) {
    SignalsBlocked blocked;
    unlink(named_.c_str());
    g_named_live = 0;
    named_.clear();
  }
}

bool SafeWriter::Open(const WriteTarget& t) {
  Abandon();
  target_ = t;
  if (t.in_place) {
    fd_ = open(t.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return fd_ >= 0;
  }
  const std::string dir = DirectoryOf(t.path);
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  // In the target's own folder, since neither link nor rename crosses file systems; without a name
  // the file vanishes with its last descriptor.
  fd_ = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ >= 0) return true;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
#endif
  // No unnamed files here: a named one, removed on every ending.
  const size_t slash = t.path.rfind('/');
  std::string tmpl = (slash == std::string::npos ? std::string() : t.path.substr(0, slash + 1)) +
                     ".tmp-XXXXXX";
  if (tmpl.size() >= sizeof g_named) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (g_handlers)
    for (int sig : kFaultSignals) Catch(sig);
  SignalsBlocked blocked;
  fd_ = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd_ < 0) return false;
  std::memcpy(g_named, tmpl.c_str(), tmpl.size() + 1);
  g_named_live = 1;
  named_ = tmpl;
  return true;
}

bool SafeWriter::Commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (target_.in_place) {
    const int rc = close(fd_);
    fd_ = -1;
    return rc == 0;
  }
  const WriteTarget& t = target_;
  if (t.exists) {
    // Owner before mode, because changing the owner can clear the set-user-ID and set-group-ID
    // bits that fchmod then restores.
    if (t.st.st_uid != geteuid() || t.st.st_gid != getegid())
      (void)!fchown(fd_, t.st.st_uid, t.st.st_gid);  // where allowed
    if (fchmod(fd_, t.st.st_mode & 07777) != 0) return false;
  } else {
#ifdef __EMSCRIPTEN__
    // The browser's file system has no umask to speak of (it reports 0777,
    // which would leave the file unreadable): a plain file's mode.
    const mode_t mode = 0644;
#else
    // umask returns the mask only by setting a new one, so the old one is put back at once; 022
    // turns 0666 into 0644.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = 0666 & ~mask;
#endif
    if (fchmod(fd_, mode) != 0) return false;
  }
  // EINVAL and EROFS mean the file cannot be synced at all; another error stops here with the old
  // target untouched.
  if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return false;
  const std::string dir = DirectoryOf(t.path);
  {
    // A name made by linkat is not in g_named, so the handler would leave it behind; signals wait
    // until the rename is over.
    SignalsBlocked blocked;
    std::string from = named_;
    if (from.empty()) {
      // Give the unnamed file a name, under the signals blocked, then
      // rename it over the target.
      const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
      static std::atomic<unsigned> counter{0};
      const size_t slash = t.path.rfind('/');
      const std::string prefix = slash == std::string::npos ? std::string() : t.path.substr(0, slash + 1);
      for (int attempt = 0;; ++attempt) {
        char tail[64];
        std::snprintf(tail, sizeof tail, ".tmp-%ld-%u", static_cast<long>(getpid()), counter++);
        from = prefix + tail;
        // AT_SYMLINK_FOLLOW links the open file itself, not the /proc entry. linkat does not
        // replace an existing name, hence a new counter value after EEXIST.
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, from.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST || attempt == 100) return false;
      }
    }
    if (rename(from.c_str(), t.path.c_str()) != 0) {
      const int err = errno;
      unlink(from.c_str());
      named_.clear();
      g_named_live = 0;
      errno = err;
      return false;
    }
    named_.clear();
    g_named_live = 0;
  }
  const int rc = close(fd_);
  fd_ = -1;
  if (rc != 0) return false;
  SyncFolder(dir);  // the rename itself made durable
  return true;
}

void RemoveTemporariesOnSignals() {
  g_handlers = 1;
  for (int sig : kEndingSignals) Catch(sig);
#ifdef SIGPWR
  Catch(SIGPWR);
#endif
  // Writing past the file size limit then fails with EFBIG instead of ending the program.
  signal(SIGXFSZ, SIG_IGN);
}

void HoldSignals() {
  g_held_signal = 0;
  g_hold = 1;
}

int HeldSignal() { return g_held_signal; }

void ReleaseSignals() {
  // Cleared first, so a signal arriving from here on acts at once; the held one is raised with its
  // default action.
  g_hold = 0;
  if (const int sig = g_held_signal) {
    g_held_signal = 0;
    signal(sig, SIG_DFL);
    raise(sig);
  }
}

// Looks for a cause after the fact: no free blocks reads as a full disk, a file in the folder
// already at the process's size limit as EFBIG. Empty if neither fits.
std::string WriteFailureReason(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  struct statvfs vfs {};
  if (statvfs(dir.c_str(), &vfs) == 0 && vfs.f_bavail == 0) return std::strerror(ENOSPC);
#ifdef FTW_ACTIONRETVAL
  rlimit lim{};
  if (getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    static rlim_t g_limit;
    g_limit = lim.rlim_cur;
    const int found = nftw(
        dir.c_str(),
        [](const char*, const struct stat* st, int, FTW* at) -> int {
          if (S_ISREG(st->st_mode) && static_cast<rlim_t>(st->st_size) >= g_limit) return FTW_STOP;
          // Folders two levels down are not entered: dir/a/f is tested, dir/a/b/f is not.
          return at->level >= 2 && S_ISDIR(st->st_mode) ? FTW_SKIP_SUBTREE : FTW_CONTINUE;
        },
        16, FTW_PHYS | FTW_ACTIONRETVAL);
    if (found == FTW_STOP) return std::strerror(EFBIG);
  }
#endif
  return "";
}

}  // namespace fileio
