// The presenter: shows the monitor's picture while the program is in
// graphics, in the view that TERRALOG_SCREEN chooses among the build's:
//   window    an SDL window (window_view.cpp);
//   terminal  the controlling terminal (terminal_view.cpp);
//   browser   the web edition's page (web/web_view.cpp);
//   none      nothing;
//   auto      (or unset) the first view that can be tried and opens: a
//             window if a desktop display is there (DISPLAY or
//             WAYLAND_DISPLAY set), else the terminal view if there is a
//             controlling terminal; else none.
// A view asked for by name that cannot be opened (no display, no
// terminal, its library not installed) ends the program with the error
// report, status 1, before anything is drawn; auto goes on to the next.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "view/internal.h"

namespace view {
namespace {

// The views of this build, in the order auto tries them.
#if defined(__EMSCRIPTEN__)
constexpr const ViewOps* kViews[] = {&kBrowserView};
#else
constexpr const ViewOps* kViews[] = {&kWindowView, &kTerminalView};
#endif

const ViewOps* g_view = nullptr;
Picture g_picture;
bool g_hold = false;  // a live frame is being drawn
PointerMoves g_pointer;
std::string g_readout;
std::string g_answers;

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

std::string ScreenSetting() {
  const std::optional<std::string_view> v = settings::Value("TERRALOG_SCREEN");
  if (!v) return "auto";
  std::string names = "auto";
  for (const ViewOps* view : kViews) {
    if (*v == view->name) return view->name;
    names += std::string(", ") + view->name;
  }
  if (*v == "auto" || *v == "none") return std::string(*v);
  settings::Invalid("TERRALOG_SCREEN", *v, names + " or none");
}

void PresenterOpen() {
  if (g_view != nullptr) return;
  const long long start = NowNs();
  struct Busy {
    long long start;
    ~Busy() { g_busy_ns += NowNs() - start; }
  } busy{start};
  const std::string choice = ScreenSetting();
  if (choice == "none") return;
  if (choice == "auto") {
    for (const ViewOps* v : kViews) {
      if (v->can_try() && v->open()) {
        g_view = v;
        if (!g_readout.empty()) g_view->readout(g_readout);
        Show();
        return;
      }
    }
    return;
  }
  const ViewOps* want = nullptr;
  for (const ViewOps* v : kViews) {
    if (choice == v->name) want = v;
  }
  if (!want->open()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: cannot open the %s view: %s\n", program_invocation_short_name,
                 want->name, want->failure());
    std::exit(1);
  }
  g_view = want;
  if (!g_readout.empty()) g_view->readout(g_readout);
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
  if (g_view == nullptr || !due) return;
  if (!g_hold) {
    Show();
  } else if (!keys) {
    // A live frame is being drawn: its keys are looked at no more often
    // than a refresh would come.
    g_next_ns = start + kFrameNs;
  }
}

void HoldRefresh(bool hold) { g_hold = hold; }

void PresenterPointerDrag(int x0, int y0, int x1, int y1) {
  if (!g_pointer.drag) {
    g_pointer.x0 = x0;
    g_pointer.y0 = y0;
  }
  g_pointer.drag = true;
  g_pointer.x1 = x1;
  g_pointer.y1 = y1;
}

void PresenterPointerWheel(int x, int y, int steps) {
  g_pointer.x1 = x;
  g_pointer.y1 = y;
  g_pointer.wheel += steps;
}

PointerMoves TakePointer() {
  const PointerMoves m = g_pointer;
  g_pointer = PointerMoves{};
  return m;
}

bool PointerPending() { return g_pointer.drag || g_pointer.wheel != 0; }

void PresentFrame() {
  if (g_view != nullptr) Show();
}

void SetReadout(std::string_view text) {
  if (g_readout == text) return;
  g_readout.assign(text);
  if (g_view != nullptr) g_view->readout(g_readout);
}
const std::string& Readout() { return g_readout; }
void SetAnswers(std::string_view answers) { g_answers.assign(answers); }
const std::string& Answers() { return g_answers; }

void SavePicture() {
  char name[256];
  for (int n = 1; n <= 9999; ++n) {
    std::snprintf(name, sizeof name, "%s-%04d.png", program_invocation_short_name, n);
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      std::fprintf(stderr, "%s: cannot save the picture as \"%s\": %s\n",
                   program_invocation_short_name, name, std::strerror(errno));
      return;
    }
    ::close(fd);
    Picture picture;
    if (g_picture.width > 0 && g_picture.graphics) picture = g_picture;
    else MonitorPicture(picture);
    if (WritePng(name, picture))
      std::fprintf(stderr, "%s: picture saved as \"%s\"\n", program_invocation_short_name, name);
    return;
  }
  std::fprintf(stderr, "%s: cannot save the picture: no free name\n", program_invocation_short_name);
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
