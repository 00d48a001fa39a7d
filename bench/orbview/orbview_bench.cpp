// Records per second of ORBVIEW's drawing (graphics start, view set-up,
// globe, the map pass, graphics end: everything but the dialogue and the
// wait), in process, on the shipped world map and on a generated file of
// 20 million records, for a satellite at 30000 and at 1000 nautical miles,
// on displays 1 and 2.
//
// Each drawing benchmark reports x_read, its time over that of a plain read
// of the same file (MapOpen/MapNext summing the fields) measured in the
// same run, and rss_growth_kB, how much the peak resident size grew while
// it ran. Built once per floating-point build; the coprocessor build also
// runs both programs whole on the big file and reports the software
// build's time over the coprocessor build's.
//
//   bench_orbview [--records=N] [benchmark options]
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mapdata/map_reader.h"
#include "orbview/orbview.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Map {
  std::string label, path;
  long long records = 0;
  double read_seconds = 0;  // best plain read of the whole file
};

struct Satellite {
  const char* label;
  REAL lat, lon, h;
  const char* typed;  // as the dialogue takes it
};
const Satellite kSatellites[] = {
    {"h30000", 20, 10, 30000, "20\n10\n30000\n"},
    {"h1000", 20, 10, 1000, "20\n10\n1000\n"},
};
const int kDisplays[] = {1, 2};

std::string g_dir;
std::vector<Map> g_maps;

long long ReadAll(const std::string& path, long long& sum) {
  MapReader r;
  if (!MapOpen(r, path)) {
    std::perror(path.c_str());
    std::exit(1);
  }
  long long n = 0;
  MapRecord rec;
  while (MapNext(r, rec)) {
    sum += rec.code + rec.lat + rec.lon;
    ++n;
  }
  MapClose(r);
  return n;
}

// Best of three plain reads after one that fills the page cache.
void MeasurePlainRead(Map& m) {
  long long sum = 0;
  m.read_seconds = 1e30;
  for (int i = 0; i < 4; ++i) {
    auto t0 = Clock::now();
    m.records = ReadAll(m.path, sum);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (i > 0) m.read_seconds = std::min(m.read_seconds, s);
  }
  benchmark::DoNotOptimize(sum);
}

// Lines as a world map has them: segments of 2 to 200 points wandering in
// steps of up to 12 minutes from random starts, crossing the date line.
void Generate(const std::string& path, long long records) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  uint32_t seed = 7031;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<unsigned char> block;
  block.reserve(6 << 16);
  int lat = 0, lon = 0;
  long long left = 0;
  for (long long i = 0; i < records; ++i) {
    MapRecord r;
    if (left == 0) {
      left = 1 + next() % 199;
      lat = static_cast<int>(next() % 10801) - 5400;
      lon = static_cast<int>(next() % 21601) - 10800;
      r.code = static_cast<int16_t>(1000 + next() % 7000);
    } else {
      --left;
      lat = std::clamp(lat + static_cast<int>(next() % 25) - 12, -5400, 5400);
      lon += static_cast<int>(next() % 25) - 12;
      if (lon > 10800) lon -= 21600;
      if (lon < -10800) lon += 21600;
      r.code = static_cast<int16_t>(1 + next() % 5);
    }
    r.lat = static_cast<int16_t>(lat);
    r.lon = static_cast<int16_t>(lon);
    unsigned char b[kMapRecordSize];
    EncodeMapRecord(r, b);
    block.insert(block.end(), b, b + kMapRecordSize);
    if (block.size() >= (6u << 16)) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  }
  std::fwrite(block.data(), 1, block.size(), f);
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_PlainRead(benchmark::State& state, const Map* m) {
  long long sum = 0, n = 0;
  for (auto _ : state) n += ReadAll(m->path, sum);
  benchmark::DoNotOptimize(sum);
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void BM_Draw(benchmark::State& state, const Map* m, const Satellite* s, int display) {
  long long n = 0;
  double seconds = 0;
  const long rss0 = PeakRssKb();
  for (auto _ : state) {
    auto t0 = Clock::now();
    OrbReset();
    DisplayChoice = static_cast<int16_t>(display);
    PROJ.phi0 = s->lat;
    PROJ.lam0 = s->lon;
    PROJ.H = s->h;
    if (!MapOpen(MapFile, m->path)) {
      state.SkipWithError("cannot open the map data file");
      break;
    }
    OrbDraw();
    MapClose(MapFile);
    OrbEnd();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    n += m->records;
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
  if (state.iterations() > 0 && m->read_seconds > 0) {
    state.counters["x_read"] = seconds / static_cast<double>(state.iterations()) / m->read_seconds;
  }
  state.counters["rss_growth_kB"] = static_cast<double>(PeakRssKb() - rss0);
}

#ifdef ORBVIEW_PROGRAM
// One program run whole in the scratch directory with the dialogue piped
// in; the elapsed seconds, or -1 when it failed.
double RunProgram(const char* program, const std::string& input) {
  int in[2];
  if (pipe(in) != 0) return -1;
  auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(in[1]);
    dup2(in[0], 0);
    close(in[0]);
    if (chdir(g_dir.c_str()) != 0) _exit(127);
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null != nullptr) dup2(fileno(null), 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  const bool written = write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return s;
}

// Both programs whole, in turn: records per second of each and the
// software build's time over the coprocessor build's.
void BM_BothPrograms(benchmark::State& state, const Map* m, const Satellite* s, int display) {
  const std::string input = std::to_string(display) + "\n" + s->typed + m->label + ".tlg\n\r";
  double hw = 0, sw = 0;
  for (auto _ : state) {
    const double a = RunProgram(ORBVIEW_PROGRAM, input);
    const double b = RunProgram(ORBVIEW_SOFTFP_PROGRAM, input);
    if (a < 0 || b < 0) {
      state.SkipWithError("a program failed");
      break;
    }
    hw += a;
    sw += b;
  }
  const double runs = static_cast<double>(state.iterations());
  if (hw > 0) {
    state.counters["hw_records/s"] = static_cast<double>(m->records) * runs / hw;
    state.counters["softfp_records/s"] = static_cast<double>(m->records) * runs / sw;
    state.counters["softfp_x_hw"] = sw / hw;
    state.counters["hw_x_read"] = hw / runs / m->read_seconds;
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // The emulated PC shows nothing and saves nothing while timing; the map
  // pass's bell goes to the console.
  setenv("TERRALOG_SCREEN", "none", 1);
  unsetenv("TERRALOG_SNAPSHOT");

  long long records = 20000000;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) == 0) records = std::atoll(argv[i] + 10);
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());

  char tmpl[] = "/tmp/orbview-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  g_dir = tmpl;
  g_maps.reserve(2);
  if (std::filesystem::exists(TERRALOG_WORLD_MAP)) {
    std::filesystem::create_symlink(TERRALOG_WORLD_MAP, g_dir + "/world.tlg");
    g_maps.push_back({"world", g_dir + "/world.tlg"});
  } else {
    std::fprintf(stderr, "no world map at %s: only the generated file is timed\n",
                 TERRALOG_WORLD_MAP);
  }
  g_maps.push_back({"big", g_dir + "/big.tlg"});
  Generate(g_maps.back().path, records);
  for (Map& m : g_maps) MeasurePlainRead(m);

  for (const Map& m : g_maps) {
    benchmark::RegisterBenchmark(("PlainRead/" + m.label).c_str(), BM_PlainRead, &m)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const Satellite& s : kSatellites) {
      for (int d : kDisplays) {
        const std::string name = std::string(ORBVIEW_BUILD) + "/" + m.label + "/" + s.label +
                                 "/display" + std::to_string(d);
        benchmark::RegisterBenchmark(name.c_str(), BM_Draw, &m, &s, d)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
#ifdef ORBVIEW_PROGRAM
  for (const Satellite& s : kSatellites) {
    const std::string name = std::string("programs/big/") + s.label + "/display1";
    benchmark::RegisterBenchmark(name.c_str(), BM_BothPrograms, &g_maps.back(), &s, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
  }
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_dir);
  return 0;
}
