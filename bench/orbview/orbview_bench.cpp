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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "mapdata/map_reader.h"
#include "orbview/orbview.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::TimedMap;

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
std::vector<TimedMap> g_maps;

void BM_Draw(benchmark::State& state, const TimedMap* m, const Satellite* s, int display) {
  long long n = 0;
  double seconds = 0;
  const long rss0 = bench::PeakRssKb();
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
  bench::SetDrawCounters(state, n, seconds, *m, rss0);
}

#ifdef ORBVIEW_PROGRAM
// Both programs whole, in turn, with the dialogue piped in.
void BM_BothPrograms(benchmark::State& state, const TimedMap* m, const Satellite* s, int display) {
  const std::string input = std::to_string(display) + "\n" + s->typed + m->label + ".tlg\n\r";
  bench::BM_BothPrograms(state, m, ORBVIEW_PROGRAM, ORBVIEW_SOFTFP_PROGRAM, input, g_dir);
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
    if (const char* v = bench::OptionValue(argv[i], "--records=")) records = std::atoll(v);
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());

  g_dir = bench::MakeScratchDir("orbview-bench");
  g_maps = bench::PrepareMaps(g_dir, TERRALOG_WORLD_MAP, records, 7031);

  for (const TimedMap& m : g_maps) {
    benchmark::RegisterBenchmark(("PlainRead/" + m.label).c_str(), bench::BM_PlainRead, &m)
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
