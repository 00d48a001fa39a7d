// The live view's frame against a plain run's drawing, in process, on the
// shipped world map, display 2, both timed in every iteration:
//   plain  power-on state, the map data file opened and read, the whole
//          picture drawn (graphics start, view, globe, map), graphics end;
//   frame  what a live frame does: the map read again from memory, the
//          whole picture drawn on the graphics already started.
// Reports frame_ms, plain_ms and frame_x_plain (the frame's time over the
// plain run's). TERRALOG_THREADS chooses the threads of both.
//
//   bench_live [benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "live/live.h"
#include "mapdata/map_reader.h"
#include "orbview/orbview.h"
#include "pc/pc.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void SetView() {
  DisplayChoice = 2;
  PROJ = ProjState{};
  PROJ.phi0 = 38;
  PROJ.lam0 = 15;
  PROJ.H = 3000;
}

void BM_LiveFrameAgainstPlainRun(benchmark::State& state) {
  ::setenv("TERRALOG_SCREEN", "none", 1);
  ::unsetenv("TERRALOG_SNAPSHOT");
  MapReader loaded;
  if (!MapOpen(loaded, TERRALOG_WORLD_MAP)) {
    state.SkipWithError("the world map cannot be opened");
    return;
  }
  LiveLoadMap(loaded);
  double plain = 0, frame = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    pc::Reset();
    SetView();
    if (!MapOpen(MapFile, TERRALOG_WORLD_MAP)) state.SkipWithError("no map");
    OrbDrawPicture();
    MapClose(MapFile);
    OrbEnd();
    auto t1 = std::chrono::steady_clock::now();
    SetView();
    OrbStartGraphics();  // a live frame's graphics are already there
    auto t2 = std::chrono::steady_clock::now();
    SetView();
    LiveRewindMap(MapFile);
    OrbDrawPicture();
    MapClose(MapFile);
    auto t3 = std::chrono::steady_clock::now();
    OrbEnd();
    plain += Ms(t1 - t0);
    frame += Ms(t3 - t2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plain / n;
  state.counters["frame_ms"] = frame / n;
  state.counters["frame_x_plain"] = frame / plain;
}
BENCHMARK(BM_LiveFrameAgainstPlainRun)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
