// Records per second of BOXMAP's drawing pass (graphics start, set-up,
// frame, the record loop, graphics end: everything but the dialogue and
// the wait), in process, on the shipped world map and on a generated file
// of 20 million records, for the whole-world box (clipping off) and a box
// of 30 x 20 degrees (clipping on), on displays 1 and 2.
//
// Each drawing case runs, in turn in every iteration, the record loop on
// one thread, on `--threads` threads (default 8) and the floor: a tight
// loop of the same dot mapping (and, clipped, region codes) and the same
// line walk into a byte per dot (bench/common/floor.h). It reports x_floor
// (one thread's time over the floor's), threads_x_floor, speedup (one
// thread's over the threads'), x_read (one thread's time over a plain read
// of the same file, MapOpen/MapNext summing the fields) and rss_growth_kB,
// how much the peak resident size grew while it ran (flat: 0). Built once
// per build of the library; the coprocessor build also runs both programs
// whole on the big file and reports the software build's time over the
// coprocessor build's.
//
// The frames/ cases draw frames as the live view does (the map held in
// memory, threads kept across frames): each frame a graphics start, the
// set-up, the frame and the map pass, the 30 x 20 box panned a quarter of
// its width east each frame and back after eight, the whole world as it is.
// Counters: ms_frame (the whole frame) and ms_pass (its map pass), on one
// thread and on `--threads`.
//
//   bench_boxmap [--records=N] [--threads=N] [benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/floor.h"
#include "mapdata/map_image.h"
#include "mapdata/map_pass.h"
#include "graphics/grstate.h"
#include "boxmap/boxmap.h"
#include "mapdata/map_reader.h"

namespace {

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

std::string g_threads = "8";

// The program's drawing with TERRALOG_THREADS set to `threads`; the
// seconds of its record loop (BoxmapDrawMap), which the floor matches.
double DrawOnce(const TimedMap& f, const BoxCase& box, int display, const char* threads) {
  ::setenv("TERRALOG_THREADS", threads, 1);
  BoxmapStartGraphics(static_cast<int16_t>(display));
  BoxmapSetUp(box.box);
  BoxmapDrawFrame(box.box);
  MapReader r;
  if (!MapOpen(r, f.path)) return -1;
  BoxmapResetPrevious();
  const auto t0 = std::chrono::steady_clock::now();
  BoxmapDrawMap(r);
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  MapClose(r);
  BoxmapEndGraphics(static_cast<int16_t>(display));
  ::unsetenv("TERRALOG_THREADS");
  return t;
}

void BM_Draw(benchmark::State& state, const TimedMap* f, const BoxCase* box, int display) {
  bench::FloorTimes times;
  const long rss0 = bench::PeakRssKb();
  for (auto _ : state) {
    const double a = DrawOnce(*f, *box, display, "1");
    const double b = DrawOnce(*f, *box, display, g_threads.c_str());
    // The floor in the window and view the drawing left in GRSTATE.
    bench::floor::Canvas canvas(GRSTATE.MAXXDOT + 1, GRSTATE.MAXYDOT + 1);
    const auto t0 = std::chrono::steady_clock::now();
    const long long n = bench::floor::BoxmapLoop(f->path.c_str(), GRSTATE, canvas, GRSTATE.CLIPON);
    const double c = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(canvas.dots.data());
    if (a < 0 || b < 0 || n < 0) {
      state.SkipWithError("cannot open the map data file");
      break;
    }
    times.Add(a, b, c);
  }
  bench::SetFloorCounters(state, *f, times, rss0);
}

// Live frames of `box` on display 2 (see the head of this file).
void BM_Frame(benchmark::State& state, const TimedMap* m, const BoxCase* box, int threads) {
  const bench::FrameMap held(m->path, threads);
  if (!held.ok) {
    state.SkipWithError("cannot load the map data file");
    return;
  }
  MapReader r;
  const bool pans = box->box.east - box->box.west < REAL(21600);
  const REAL step = (box->box.east - box->box.west) / 4;
  bench::FrameTimes times;
  int k = 0;
  for (auto _ : state) {
    BoxLimits b = box->box;
    if (pans) {
      const REAL by = step * static_cast<REAL>(k++ % 8);
      b.east += by;
      b.west += by;
    }
    const auto t0 = std::chrono::steady_clock::now();
    BoxmapStartGraphics(2);
    BoxmapSetUp(b);
    BoxmapDrawFrame(b);
    MapOpenImage(r, held.image);
    BoxmapResetPrevious();
    const auto t1 = std::chrono::steady_clock::now();
    BoxmapDrawMap(r);
    const auto t2 = std::chrono::steady_clock::now();
    MapClose(r);
    times.Add(std::chrono::duration<double>(t2 - t1).count(),
              std::chrono::duration<double>(t2 - t0).count());
  }
  BoxmapEndGraphics(2);
  bench::SetFrameCounters(state, times);
}

#ifdef BOXMAP_PROGRAM
// Both programs whole, in turn, on the generated file, with the dialogue
// piped in.
void BM_BothPrograms(benchmark::State& state, const TimedMap* f, const BoxCase* box, int display) {
  const std::string input =
      std::to_string(display) + "\n" + f->label + ".tlg\n" + box->typed + "\r";
  bench::BM_BothPrograms(state, f, BOXMAP_PROGRAM, BOXMAP_SOFTFP_PROGRAM, input, g_dir);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // The emulated PC shows and saves nothing while timing.
  g_threads = bench::TakeThreadsOption(argc, argv, "8");
  g_files =
      bench::StartDrawBench(argc, argv, "boxmap-bench", TERRALOG_WORLD_MAP, 20261220, g_dir);

  bench::RegisterDrawCases(BOXMAP_BUILD, g_files, kBoxes, kDisplays, BM_Draw);
  for (const TimedMap& m : g_files) {
    for (const BoxCase& box : kBoxes) {
      for (int threads : {1, std::atoi(g_threads.c_str())}) {
        const std::string name = std::string(BOXMAP_BUILD) + "/frames/" + m.label + "/" + box.label +
                                 "/threads" + std::to_string(threads);
        benchmark::RegisterBenchmark(name.c_str(), BM_Frame, &m, &box, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
#ifdef BOXMAP_PROGRAM
  bench::RegisterBothPrograms(g_files.back(), kBoxes, BM_BothPrograms);
#endif
  bench::FinishDrawBench(g_dir);
  return 0;
}
