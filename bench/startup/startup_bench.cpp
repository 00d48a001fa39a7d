// Start-up of the drawing programs, now that the view libraries are loaded
// only when a view opens: `orbview --version` and a scripted ORBVIEW run
// without a view (TERRALOG_SCREEN=none), each against the same run of
// ORBVIEW linked with SDL2, Xlib, libchafa and libsixel as it used to be,
// and against GEOLIST's whole listing of the world map. Each iteration is
// one fork and exec, standard output into /dev/null, the world map found
// by its bare name in TERRALOG_MAPS. The ratios are
// printed at the end, every time from this run's means.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Run {
  const char* name;
  const char* program;
  std::vector<const char*> args;
  std::string input;  // standard input, through a pipe
};

// The world map by its bare name, found in TERRALOG_MAPS (GEOLIST keeps 14
// characters of a name).
const std::string kOrbviewDialogue = "2\n38\n15\n3000\nworld.tlg\n";
const std::string kGeolistDialogue = "world.tlg\n";

const Run kRuns[] = {
    {"orbview --version", ORBVIEW_PROGRAM, {"--version"}, ""},
    {"orbview --version, linked with the view libraries", ORBVIEW_LINKED_PROGRAM, {"--version"}, ""},
    {"boxmap --version", BOXMAP_PROGRAM, {"--version"}, ""},
    {"orbview, world map, no view", ORBVIEW_PROGRAM, {}, kOrbviewDialogue},
    {"orbview, world map, no view, linked with the view libraries", ORBVIEW_LINKED_PROGRAM, {},
     kOrbviewDialogue},
    {"geolist, world map", GEOLIST_PROGRAM, {}, kGeolistDialogue},
};

std::map<std::string, double> g_mean_ms;

// One run of `r`, its status; standard output and error into /dev/null.
int RunOnce(const Run& r) {
  int in[2];
  if (::pipe(in) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[0]);
    ::close(in[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(r.program)};
    for (const char* a : r.args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    ::setenv("TERRALOG_SCREEN", "none", 1);
    ::setenv("TERRALOG_MAPS", TERRALOG_MAPS_FOLDER, 1);
    ::unsetenv("TERRALOG_SNAPSHOT");
    ::execv(r.program, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  const ssize_t n = ::write(in[1], r.input.data(), r.input.size());
  ::close(in[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (n != static_cast<ssize_t>(r.input.size())) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Start(benchmark::State& state, const Run* r) {
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int status = RunOnce(*r);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (status != 0) {
      state.SkipWithError("the program failed");
      return;
    }
  }
  g_mean_ms[r->name] = total / static_cast<double>(state.iterations());
}

void Ratio(const char* what, const char* of, const char* to) {
  const auto a = g_mean_ms.find(of), b = g_mean_ms.find(to);
  if (a == g_mean_ms.end() || b == g_mean_ms.end() || b->second <= 0) return;
  std::printf("%-58s %.2f  (%.2f / %.2f ms)\n", what, a->second / b->second, a->second, b->second);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Run& r : kRuns) {
    benchmark::RegisterBenchmark(r.name, BM_Start, &r)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  Ratio("orbview --version / linked with the view libraries", kRuns[0].name, kRuns[1].name);
  Ratio("orbview --version / geolist's listing", kRuns[0].name, kRuns[5].name);
  Ratio("linked orbview --version / geolist's listing", kRuns[1].name, kRuns[5].name);
  Ratio("boxmap --version / geolist's listing", kRuns[2].name, kRuns[5].name);
  Ratio("orbview run, no view / linked with the view libraries", kRuns[3].name, kRuns[4].name);
  return 0;
}
