/*
 * Draws one status line on standard error and redraws it in place. The latest Progress constructed
 * is reachable through Current() until it is destroyed, so code deep in a run can call Show
 * without being handed the object.
 */
#include "tools/tlgmake/progress.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "tools/tlgmake/errors.h"

namespace {

Progress* g_current = nullptr;

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

Progress::Progress(int mode) : mode_(mode), terminal_(isatty(2) == 1), start_(Now()) {
  g_current = this;
}

Progress::~Progress() {
  Finish();
  if (g_current == this) g_current = nullptr;
}

Progress* Progress::Current() { return g_current; }

void Progress::Show(const std::string& what, uint64_t done, uint64_t total) {
  if (mode_ == 0 || (mode_ < 0 && !terminal_)) return;
  const double now = Now();
  if (mode_ < 0 && now - start_ < 1.0) return;
  // This limit holds in mode 1 too; a negative `last_` means nothing has been drawn yet.
  if (last_ >= 0 && now - last_ < 0.1) return;
  last_ = now;
  char amount[48];
  if (total > 0)
    std::snprintf(amount, sizeof amount, "%3d%%", static_cast<int>(done * 100 / (total ? total : 1)));
  else
    std::snprintf(amount, sizeof amount, "%llu", static_cast<unsigned long long>(done));
  // The escape erases what a longer earlier line left behind.
  std::fprintf(stderr, "\rtlgmake: %s: %s\033[K", Shown(what).c_str(), amount);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Finish() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}
