// Records per second of BOXMAP's drawing pass (graphics start, set-up,
// frame, the record loop, graphics end: everything but the dialogue and
// the wait), in process, on the shipped world map and on a generated file
// of 20 million records, for the whole-world box (clipping off) and a box
// of 30 x 20 degrees (clipping on), on displays 1 and 2.
//
// Every drawing benchmark reports x_read, its time over that of a plain
// read of the same file (MapOpen/MapNext summing the fields) measured in
// the same run, and rss_growth_kB, how much the peak resident size grew
// while it ran (flat: 0). Built once per build of the library; the
// coprocessor build also runs both programs whole on the big file and
// reports the software build's time over the coprocessor build's.
//
//   bench_boxmap [--records=N] [benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "boxmap/boxmap.h"
#include "mapdata/map_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::TimedMap;

struct BoxCase {
  const char* label;
  BoxLimits box;  // minutes
  const char* typed;  // the same box as the dialogue takes it
};

const BoxCase kBoxes[] = {
    {"world", {5400, -5400, 10800, -10800}, "90\n-90\n180\n-180\n"},
    {"box30x20", {3000, 1800, 1800, 0}, "50\n30\n30\n0\n"},  // 30 to 50 N, 0 to 30 E
};

const int kDisplays[] = {1, 2};

std::string g_dir;  // scratch directory of the generated file
std::vector<TimedMap> g_files;

void BM_Draw(benchmark::State& state, const TimedMap* f, const BoxCase* box, int display) {
  long long n = 0;
  double seconds = 0;
  const long rss0 = bench::PeakRssKb();
  for (auto _ : state) {
    auto t0 = Clock::now();
    BoxmapStartGraphics(static_cast<int16_t>(display));
    BoxmapSetUp(box->box);
    BoxmapDrawFrame(box->box);
    MapReader r;
    if (!MapOpen(r, f->path)) {
      state.SkipWithError("cannot open the map data file");
      break;
    }
    BoxmapResetPrevious();
    n += BoxmapDrawMap(r);
    MapClose(r);
    BoxmapEndGraphics(static_cast<int16_t>(display));
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  bench::SetDrawCounters(state, n, seconds, *f, rss0);
}

#ifdef BOXMAP_PROGRAM
// Both programs whole, in turn, on the generated file, with the dialogue
// piped in.
void BM_BothPrograms(benchmark::State& state, const TimedMap* f, const BoxCase* box, int display) {
  const std::string input = std::to_string(display) + "\n" + f->label + ".tlg\n" + box->typed + "\r";
  bench::BM_BothPrograms(state, f, BOXMAP_PROGRAM, BOXMAP_SOFTFP_PROGRAM, input, g_dir);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // The emulated PC shows nothing and saves nothing while timing.
  setenv("TERRALOG_SCREEN", "none", 1);
  unsetenv("TERRALOG_SNAPSHOT");

  long long records = 20000000;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (const char* v = bench::OptionValue(argv[i], "--records=")) {
      records = std::atoll(v);
    } else {
      args.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());

  g_dir = bench::MakeScratchDir("boxmap-bench");
  g_files = bench::PrepareMaps(g_dir, TERRALOG_WORLD_MAP, records, 20261220);

  for (const TimedMap& f : g_files) {
    benchmark::RegisterBenchmark(("PlainRead/" + f.label).c_str(), bench::BM_PlainRead, &f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const BoxCase& box : kBoxes) {
      for (int d : kDisplays) {
        std::string name = std::string(BOXMAP_BUILD) + "/" + f.label + "/" + box.label +
                           "/display" + std::to_string(d);
        benchmark::RegisterBenchmark(name.c_str(), BM_Draw, &f, &box, d)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
#ifdef BOXMAP_PROGRAM
  for (const BoxCase& box : kBoxes) {
    std::string name = std::string("programs/big/") + box.label + "/display1";
    benchmark::RegisterBenchmark(name.c_str(), BM_BothPrograms, &g_files.back(), &box, 1)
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
