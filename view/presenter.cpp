// The presenter: shows the monitor's picture while the program is in
// graphics, in the view that TERRALOG_SCREEN chooses:
//   window    an SDL window (window.cpp);
//   terminal  the controlling terminal (terminal_view.cpp);
//   none      nothing;
//   auto      (or unset) a window if a desktop display is there (DISPLAY
//             or WAYLAND_DISPLAY set and the window opens), else the
//             terminal view if there is a controlling terminal, else none.
// A window that cannot be opened when one was asked for ends the program
// with the error report (status 1); a terminal view that cannot be opened
// is reported on stderr and nothing is shown.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "view/internal.h"

namespace view {

bool WindowOpen();
void WindowClose();
void WindowShow(const Picture& picture);
void WindowPollKeys();
bool TerminalAvailable();
bool TerminalOpen();
void TerminalClose();
void TerminalShow(const Picture& picture);
void TerminalPollKeys();
int TerminalKeyFd();
void TerminalConsoleWritten();

namespace {

struct ViewOps {
  const char* name;
  bool (*open)();
  void (*close)();
  void (*show)(const Picture& picture);
  void (*poll_keys)();
  int (*key_fd)();
  void (*console_written)();  // stdout was written while the view is open
};

int NoKeyFd() { return -1; }
void NothingToRedo() {}

const ViewOps kWindowView = {
    .name = "window",
    .open = WindowOpen,
    .close = WindowClose,
    .show = WindowShow,
    .poll_keys = WindowPollKeys,
    .key_fd = NoKeyFd,
    .console_written = NothingToRedo,
};

const ViewOps kTerminalView = {
    .name = "terminal",
    .open = TerminalOpen,
    .close = TerminalClose,
    .show = TerminalShow,
    .poll_keys = TerminalPollKeys,
    .key_fd = TerminalKeyFd,
    .console_written = TerminalConsoleWritten,
};

const ViewOps* g_view = nullptr;
Picture g_picture;

// Refreshes come at most 60 times a second, and never take more than about
// 1% of the time: the next one waits at least 100 times as long as the
// last one took. While the program waits for a key there is no drawing to
// slow down: the picture follows within kKeyWaitNs, so typed text shows.
constexpr long long kFrameNs = 1000000000LL / 60;
constexpr long long kCostFactor = 100;
constexpr long long kKeyWaitNs = 1000000000LL / 10;
long long g_next_ns = 0;
long long g_last_ns = 0;  // when the last refresh ended
long long g_busy_ns = 0;  // time spent in the presenter since the process started

long long NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool HasDesktop() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

void Show() {
  const long long start = NowNs();
  MonitorPicture(g_picture);
  g_view->show(g_picture);
  const long long end = NowNs();
  g_busy_ns += end - start;
  const long long wait = (end - start) * kCostFactor;
  g_next_ns = end + (wait > kFrameNs ? wait : kFrameNs);
  g_last_ns = end;
}

}  // namespace

void PresenterOpen() {
  if (g_view != nullptr) return;
  const long long start = NowNs();
  struct Busy {
    long long start;
    ~Busy() { g_busy_ns += NowNs() - start; }
  } busy{start};
  const char* choice = std::getenv("TERRALOG_SCREEN");
  if (choice == nullptr || *choice == '\0') choice = "auto";
  const ViewOps* want = nullptr;
  if (std::strcmp(choice, "none") == 0) {
    return;
  } else if (std::strcmp(choice, "window") == 0) {
    want = &kWindowView;
  } else if (std::strcmp(choice, "terminal") == 0) {
    want = &kTerminalView;
  } else if (std::strcmp(choice, "auto") == 0) {
    if (HasDesktop() && kWindowView.open()) {
      g_view = &kWindowView;
    } else if (TerminalAvailable() && kTerminalView.open()) {
      g_view = &kTerminalView;
    }
    if (g_view != nullptr) Show();
    return;
  } else {
    std::fprintf(stderr, "%s: TERRALOG_SCREEN=\"%s\" is not auto, window, terminal or none; nothing is shown\n",
                 program_invocation_short_name, choice);
    return;
  }
  if (!want->open()) {
    if (want == &kWindowView) {
      // Asked for a window and none can be there: nothing is drawn.
      std::fflush(stdout);
      std::fprintf(stderr, "%s: cannot open the window view: %s\n", program_invocation_short_name,
                   WindowFailure());
      std::exit(1);
    }
    std::fprintf(stderr, "%s: cannot open the %s view (TERRALOG_SCREEN=%s); nothing is shown\n",
                 program_invocation_short_name, want->name, choice);
    return;
  }
  g_view = want;
  Show();
}

void PresenterClose() {
  if (g_view == nullptr) return;
  const long long start = NowNs();
  const ViewOps* v = g_view;
  g_view = nullptr;
  v->close();
  g_busy_ns += NowNs() - start;
}

bool PresenterActive() { return g_view != nullptr; }

void PresenterPump(bool keys) {
  if (g_view == nullptr) return;
  const long long start = NowNs();
  const bool due = start >= g_next_ns || (keys && start >= g_last_ns + kKeyWaitNs);
  if (keys || due) {
    g_view->poll_keys();
    g_busy_ns += NowNs() - start;
  }
  if (g_view != nullptr && due) Show();
}

long long PresenterBusyNs() { return g_busy_ns; }

void PresenterRefresh() {
  if (g_view != nullptr) Show();
}

void PresenterConsoleWritten() {
  if (g_view != nullptr) g_view->console_written();
}

int PresenterKeyFd() { return g_view != nullptr ? g_view->key_fd() : -1; }

const char* PresenterName() { return g_view != nullptr ? g_view->name : "none"; }

}  // namespace view
