// Terminal modes: raw input while in graphics, and their exact restoration
// at the return to text, at exit and on the signals that end a program;
// standard error held back while the picture covers its terminal.
#include <fcntl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "view/internal.h"

namespace view {
namespace {

struct SavedTerminal {
  volatile sig_atomic_t active;
  int fd;
  termios modes;
  const char* leave;  // written before the modes are restored
};
SavedTerminal g_saved[2];

void (*g_at_exit)() = nullptr;
bool g_installed = false;

// Every signal whose default action ends the program: the break,
// termination, a crash, a write to a pipe nobody reads (stdout piped to a
// reader that has gone), limits and timers.
constexpr int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGABRT,   SIGBUS,
                            SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,  SIGPIPE, SIGXCPU,   SIGXFSZ,
                            SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];

// Standard error while it is held: the terminal it was (a duplicate) and
// the memory file that takes its writes meanwhile; -1 when not held.
volatile sig_atomic_t g_stderr_saved = -1;
volatile sig_atomic_t g_stderr_held = -1;

void WriteAllTo(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe: write, tcsetattr and the release of standard error
// only. Last saved, first restored, as both slots may hold the same
// terminal.
void RestoreAll() {
  for (int slot = 1; slot >= 0; --slot) {
    SavedTerminal& t = g_saved[slot];
    if (!t.active) continue;
    t.active = 0;
    if (t.leave != nullptr) {
      size_t n = std::strlen(t.leave);
      const char* p = t.leave;
      while (n > 0) {
        ssize_t w = ::write(t.fd, p, n);
        if (w <= 0) break;
        p += w;
        n -= static_cast<size_t>(w);
      }
    }
    ::tcsetattr(t.fd, TCSADRAIN, &t.modes);
  }
  TermReleaseStderr();
}

// Restores the terminals, then hands the signal to the action that was
// there before ours (the default one: the program ends).
void OnSignal(int sig) {
  RestoreAll();
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
  std::raise(sig);
}

void OnExit() {
  if (g_at_exit != nullptr) g_at_exit();
  RestoreAll();
}

}  // namespace

void TermBreak() {
  RestoreAll();
  // Ended by the break signal whatever its disposition was: a program that
  // inherited it ignored still stops when its window says so.
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGINT);
  ::_exit(128 + SIGINT);
}

void TermExitNow(int status) {
  std::fflush(nullptr);
  RestoreAll();
  ::_exit(status);
}

bool TermRaw(int slot, int fd, const char* leave) {
  SavedTerminal& t = g_saved[slot];
  if (t.active) return true;
  termios modes;
  if (::tcgetattr(fd, &modes) != 0) return false;
  t.fd = fd;
  t.modes = modes;
  t.leave = leave;
  // No echo and no line editing; Enter stays 13 (no CR to NL). The
  // interrupt key still raises SIGINT; suspending is switched off, as a
  // stopped program would leave the terminal raw.
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.active = 1;
  if (::tcsetattr(fd, TCSADRAIN, &modes) != 0) {
    t.active = 0;
    return false;
  }
  return true;
}

void TermSetLeave(int slot, const char* leave) { g_saved[slot].leave = leave; }

void TermRestore(int slot) {
  SavedTerminal& t = g_saved[slot];
  if (!t.active) return;
  SavedTerminal one = t;
  t.active = 0;
  if (one.leave != nullptr) {
    ssize_t w = ::write(one.fd, one.leave, std::strlen(one.leave));
    (void)w;
  }
  ::tcsetattr(one.fd, TCSADRAIN, &one.modes);
}

void TermInstallHandlers(void (*at_exit)()) {
  if (g_installed) return;
  g_installed = true;
  g_at_exit = at_exit;
  std::atexit(OnExit);
  for (int i = 0; i < kSignalCount; ++i) {
    ::sigaction(kSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler == SIG_IGN) continue;  // stays ignored
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kSignals[i], &sa, nullptr);
  }
}

void TermHoldStderr() {
  // Only the controlling terminal (/dev/tty) has a foreground process
  // group to report; standard error elsewhere is not held.
  if (g_stderr_held >= 0 || !::isatty(STDERR_FILENO) || ::tcgetpgrp(STDERR_FILENO) < 0) return;
  std::fflush(stderr);
  const int held = ::memfd_create("terralog-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || ::dup2(held, STDERR_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    ::close(held);
    return;
  }
  g_stderr_saved = saved;
  g_stderr_held = held;
}

// Async-signal-safe: dup2, lseek, read, write and close only.
void TermReleaseStderr() {
  const int held = g_stderr_held, saved = g_stderr_saved;
  if (held < 0) return;
  g_stderr_held = -1;
  g_stderr_saved = -1;
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  if (::lseek(held, 0, SEEK_SET) == 0) {
    char buf[4096];
    for (ssize_t n; (n = ::read(held, buf, sizeof buf)) > 0;)
      WriteAllTo(STDERR_FILENO, buf, static_cast<size_t>(n));
  }
  ::close(held);
}

}  // namespace view
