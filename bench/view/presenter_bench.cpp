// The presenter's cost: ORBVIEW's drawing (graphics start, globe, the map
// pass, graphics end) on a generated map data file of 20 million records,
// with TERRALOG_SCREEN=none, with the window (on an Xvfb server this
// program starts) and with the terminal view in each of its modes (on a
// pseudo-terminal of 160 x 50 cells of 10 x 20 pixels), each run in a
// child process of its own, in one run of this program. Reports each
// view's time over the time without one (target: at most 1.05).
//
//   bench_presenter [--records=N] [--rounds=R] [--display=1|2] [benchmark options]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "mapdata/map_reader.h"
#include "orbview/orbview.h"
#include "tests/common/xvfb.h"
#include "view/internal.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_map;
int g_display = 2;
std::map<std::string, std::vector<double>> g_times;  // seconds per view, by round
std::map<std::string, std::vector<double>> g_share;  // share of it in the presenter

// The terminal view's modes, as "terminal:<TERRALOG_TERMINAL>".
constexpr const char* kViews[] = {"none", "window", "terminal:kitty", "terminal:sixels", "terminal:iterm",
                                  "terminal:symbols", "terminal:halfblocks"};

// One drawing in a child process with TERRALOG_SCREEN=view (the terminal
// view on a new pseudo-terminal); its seconds, or -1, and the seconds
// spent in the presenter.
struct Timing {
  double total, presenter;
};
double DrawInChild(const std::string& view, double& presenter) {
  int master = -1, slave = -1;
  const bool terminal = view.rfind("terminal:", 0) == 0;
  if (terminal) {
    winsize ws{};
    ws.ws_col = 160;
    ws.ws_row = 50;
    ws.ws_xpixel = 1600;
    ws.ws_ypixel = 1000;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return -1;
  }
  int result[2];
  if (::pipe(result) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(result[0]);
    if (slave >= 0) {
      ::close(master);
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::setenv("TERRALOG_SCREEN", terminal ? "terminal" : view.c_str(), 1);
    if (terminal) {
      ::setenv("TERRALOG_TERMINAL", view.c_str() + 9, 1);
      ::setenv("COLORTERM", "truecolor", 1);
    }
    const auto t0 = Clock::now();
    OrbReset();
    DisplayChoice = static_cast<int16_t>(g_display);
    PROJ.phi0 = 20;
    PROJ.lam0 = 10;
    PROJ.H = 30000;
    if (!MapOpen(MapFile, g_map)) ::_exit(2);
    OrbDraw();
    MapClose(MapFile);
    OrbEnd();
    const Timing t{std::chrono::duration<double>(Clock::now() - t0).count(),
                   static_cast<double>(view::PresenterBusyNs()) * 1e-9};
    if (::write(result[1], &t, sizeof t) != sizeof t) ::_exit(3);
    ::_exit(0);
  }
  ::close(result[1]);
  if (slave >= 0) ::close(slave);
  Timing t{-1, 0};
  size_t got = 0;
  for (;;) {  // drain the terminal while the child draws
    pollfd fds[2] = {{.fd = result[0], .events = POLLIN, .revents = 0},
                     {.fd = master, .events = POLLIN, .revents = 0}};
    ::poll(fds, master >= 0 ? 2 : 1, 1000);
    if (master >= 0 && (fds[1].revents & POLLIN)) {
      char buf[65536];
      if (::read(master, buf, sizeof buf) <= 0) {
        ::close(master);
        master = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = ::read(result[0], reinterpret_cast<char*>(&t) + got, sizeof t - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (got == sizeof t) break;
    }
  }
  ::close(result[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (master >= 0) ::close(master);
  if (got != sizeof t || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  presenter = t.presenter;
  return t.total;
}

void BM_Draw(benchmark::State& state, const char* view) {
  for (auto _ : state) {
    double presenter = 0;
    const double s = DrawInChild(view, presenter);
    if (s < 0) {
      state.SkipWithError("the drawing failed");
      return;
    }
    state.SetIterationTime(s);
    g_times[view].push_back(s);
    g_share[view].push_back(presenter / s);
    state.counters["in_presenter"] = presenter / s;
  }
  const auto& none = g_times["none"];
  if (!none.empty()) state.counters["x_none"] = g_times[view].back() / none.back();
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  view::Install();
  long long records = 20000000;
  int rounds = 5;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (const char* v = bench::OptionValue(argv[i], "--records="))
      records = std::atoll(v);
    else if (const char* r = bench::OptionValue(argv[i], "--rounds="))
      rounds = std::max(1, std::atoi(r));
    else if (const char* d = bench::OptionValue(argv[i], "--display="))
      g_display = std::atoi(d);
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  ::unsetenv("TERRALOG_SNAPSHOT");

  const std::string dir = bench::MakeScratchDir("presenter-bench");
  g_map = dir + "/bench.tlg";
  bench::WriteMapOrExit(g_map, records, bench::WanderingLines(7031));
  const pid_t xvfb = StartXvfb();

  // Rounds of none, window and the terminal's modes in turn, so that a
  // machine busy with other work slows all alike; x_none compares with the
  // none of the same round.
  for (int round = 1; round <= rounds; ++round)
    for (const char* view : kViews) {
      if (std::strcmp(view, "window") == 0 && xvfb < 0) continue;
      benchmark::RegisterBenchmark(
          ("OrbviewDraw/round" + std::to_string(round) + "/" + view).c_str(), BM_Draw, view)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nDisplay %d, %lld records, %d rounds: time with the view over the time without\n",
              g_display, records, rounds);
  const auto& none = g_times["none"];
  for (const char* view : kViews) {
    if (std::strcmp(view, "none") == 0) continue;
    const auto& t = g_times[view];
    if (t.empty() || t.size() != none.size()) continue;
    std::vector<double> ratio;
    for (size_t i = 0; i < t.size(); ++i) ratio.push_back(t[i] / none[i]);
    std::printf("  %-19s best %.3f (%.0f ms / %.0f ms), median of rounds %.3f; in the presenter %.1f%%\n",
                view, Best(t) / Best(none), Best(t) * 1e3, Best(none) * 1e3, Median(ratio),
                100 * Median(g_share[view]));
  }

  if (xvfb > 0) {
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
  }
  std::filesystem::remove_all(dir);
}
