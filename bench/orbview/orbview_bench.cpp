// Records per second of ORBVIEW's drawing (graphics start, view set-up,
// globe, the map pass, graphics end: everything but the dialogue and the
// wait), in process, on the shipped world map and on a generated file of
// 20 million records, for a satellite at 30000 and at 1000 nautical miles,
// on displays 1 and 2.
//
// Each drawing case runs, in turn in every iteration, the drawing on one
// thread, the drawing on `--threads` threads (default 8) and the floor: a
// tight loop of the same arithmetic (table sine and cosine, the same
// roundings and dot mapping) and the same line walk into a byte per dot
// (bench/common/floor.h). It reports x_floor (one thread's time over the
// floor's), threads_x_floor, speedup (one thread's time over the threads'),
// x_read (one thread's time over a plain read of the same file, MapOpen/
// MapNext summing the fields) and rss_growth_kB, how much the peak resident
// size grew while it ran. Built once per floating-point build; the
// coprocessor build also runs both programs whole on the big file and
// reports the software build's time over the coprocessor build's. The
// live frames cases (frames/) also take the full-resolution world,
// data/world-full.tlg, when it has been made.
//
//   bench_orbview [--records=N] [--threads=N] [benchmark options]
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/floor.h"
#include "mapdata/map_image.h"
#include "mapdata/map_pass.h"
#include "driver/driver.h"
#include "graphics/graphics.h"
#include "graphics/grstate.h"
#include "mapdata/map_reader.h"
#include "orbview/orbview.h"

namespace {

using bench::TimedMap;

struct Satellite {
  const char* label;
  REAL lat, lon, h;
  const char* typed;  // as the dialogue takes it
};
const Satellite kSatellites[] = {
    {"h30000", 20, 10, 30000, "20\n10\n30000\n"},
    {"h3000", 20, 10, 3000, "20\n10\n3000\n"},
    {"h1000", 20, 10, 1000, "20\n10\n1000\n"},
};
const int kDisplays[] = {1, 2};

std::string g_dir;
std::vector<TimedMap> g_maps;

std::string g_threads = "8";

// The floor of ORBVIEW's record loop for the view in PROJ and GRSTATE:
// each minute value's angle, sine and cosine from a table filled on first
// use, the projection's steps with the same roundings, the lazy move to
// a hidden point, the dot mapping and the walk.
long long OrbviewFloor(const std::string& path, bench::floor::Canvas& canvas) {
  struct Trig {
    REAL angle, cosr;
    EXT s, c;
  };
  static std::vector<Trig> table(65536);
  static std::vector<unsigned char> have(65536);
  const ProjState& p = PROJ;
  const GrState& g = GRSTATE;
  auto trig = [&](int16_t m) -> const Trig& {
    const auto i = static_cast<uint16_t>(m);
    if (!have[i]) {
      Trig& t = table[i];
      t.angle = ToReal(ToExt(static_cast<REAL>(m)) * ToExt(p.minfactor));
      t.s = ExtSin(ToExt(t.angle));
      t.c = ExtCos(ToExt(t.angle));
      t.cosr = ToReal(t.c);
      have[i] = 1;
    }
    return table[i];
  };
  MapReader r;
  if (!MapOpen(r, path)) return -1;
  long long n = 0;
  bool pending = false;
  REAL hu = 0, hv = 0;
  const unsigned char* data = nullptr;
  while (size_t got = MapNextRecords(r, data)) {
    n += static_cast<long long>(got);
    for (size_t i = 0; i < got; ++i, data += kMapRecordSize) {
      const MapRecord rec = DecodeMapRecord(data);
      const Trig& la = trig(rec.lat);
      const Trig& lo = trig(rec.lon);
      const EXT rc = ToExt(3432) * ToExt(la.cosr);
      const EXT dx = ToExt(ToReal(rc * lo.s - ToExt(p.Xs)));
      const EXT dy = ToExt(ToReal(rc * lo.c - ToExt(p.Ys)));
      const EXT dz = ToExt(ToReal(ToExt(3432) * la.s - ToExt(p.Zs)));
      const REAL dist = ToReal(ExtSqrt(dx * dx + dy * dy + dz * dz));
      const REAL v = ToReal(-dx * ToExt(p.A) - dy * ToExt(p.B) + dz * ToExt(p.cosphi0));
      const REAL u = ToReal(dx * ToExt(p.coslam0) - dy * ToExt(p.sinlam0));
      if (!(dist <= p.D)) {
        pending = true;
        hu = u;
        hv = v;
      } else if (rec.code > 5) {
        pending = false;
        canvas.Plot(bench::floor::Col(g, u), bench::floor::Row(g, v), 1);
      } else {
        if (pending) canvas.MoveTo(bench::floor::Col(g, hu), bench::floor::Row(g, hv));
        pending = false;
        canvas.LineTo(bench::floor::Col(g, u), bench::floor::Row(g, v), 1);
      }
    }
  }
  return n;
}

// The drawing as the program makes it (OrbDraw's steps, then the end of
// graphics), with TERRALOG_THREADS set to `threads`; the seconds of its
// map pass (DRAWMAP), which the floor matches.
double DrawOnce(const TimedMap& m, const Satellite& s, int display, const char* threads) {
  ::setenv("TERRALOG_THREADS", threads, 1);
  OrbReset();
  DisplayChoice = static_cast<int16_t>(display);
  PROJ.phi0 = s.lat;
  PROJ.lam0 = s.lon;
  PROJ.H = s.h;
  if (!MapOpen(MapFile, m.path)) return -1;
  OrbDrawGlobe();
  const auto t0 = std::chrono::steady_clock::now();
  DRAWMAP();
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  MapClose(MapFile);
  OrbEnd();
  ::unsetenv("TERRALOG_THREADS");
  return t;
}

void BM_Draw(benchmark::State& state, const TimedMap* m, const Satellite* s, int display) {
  bench::FloorTimes times;
  const long rss0 = bench::PeakRssKb();
  for (auto _ : state) {
    const double a = DrawOnce(*m, *s, display, "1");
    const double b = DrawOnce(*m, *s, display, g_threads.c_str());
    // The floor in the view the drawing left in PROJ and GRSTATE.
    bench::floor::Canvas canvas(GRSTATE.MAXXDOT + 1, GRSTATE.MAXYDOT + 1);
    const auto t0 = std::chrono::steady_clock::now();
    const long long n = OrbviewFloor(m->path, canvas);
    const double c = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(canvas.dots.data());
    if (a < 0 || b < 0 || n < 0) {
      state.SkipWithError("cannot open the map data file");
      break;
    }
    times.Add(a, b, c);
  }
  bench::SetFloorCounters(state, *m, times, rss0);
}

// Live frames: the map held in memory (MapLoad) and threads kept across
// frames, as the live view draws; each frame a whole picture (graphics
// start, view, globe, map pass) for a satellite that moves a degree east
// every frame. Counters: ms_frame (the whole frame) and ms_pass (its map
// pass) per frame, on `threads` threads.
void BM_Frame(benchmark::State& state, const TimedMap* m, const Satellite* s, int threads) {
  const bench::FrameMap held(m->path, threads);
  if (!held.ok) {
    state.SkipWithError("cannot load the map data file");
    return;
  }
  bench::FrameTimes times;
  int k = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    OrbReset();
    DisplayChoice = 2;
    PROJ.phi0 = s->lat;
    PROJ.lam0 = static_cast<REAL>(static_cast<int>(s->lon) + k++ % 40);
    PROJ.H = s->h;
    MapOpenImage(MapFile, held.image);
    OrbDrawGlobe();
    const auto t1 = std::chrono::steady_clock::now();
    DRAWMAP();
    const auto t2 = std::chrono::steady_clock::now();
    MapClose(MapFile);
    times.Add(std::chrono::duration<double>(t2 - t1).count(),
              std::chrono::duration<double>(t2 - t0).count());
  }
  OrbEnd();
  bench::SetFrameCounters(state, times);
}

// The projection alone on `threads` threads at once: each thread projects
// every record of the map held in memory (ProjectMinutes, the table sine
// and cosine and the horizon test as the workers of a map pass do), for
// the satellite at 3000 nm on display 2. Counters: ns_record, the wall
// time per record of one thread, and cpu_ns_record, the same in each
// thread's own processor time, which leaves out the time a loaded machine
// gives to others. Set against the one-thread case they show how much the
// threads slow each other (they share the minute table and nothing else).
void BM_Projection(benchmark::State& state, const TimedMap* m, int threads) {
  MapReader r;
  MapImage image;
  if (!MapOpen(r, m->path) || !MapLoad(image, r)) {
    state.SkipWithError("cannot load the map data file");
    return;
  }
  MapClose(r);
  OrbReset();
  DisplayChoice = 2;
  PROJ.phi0 = kSatellites[1].lat;
  PROJ.lam0 = kSatellites[1].lon;
  PROJ.H = kSatellites[1].h;
  OrbStartGraphics();
  PROJSETUP();
  ProjectMinutesBegin();
  std::atomic<long long> cpu_ns{0};
  auto walk = [&image, &cpu_ns] {
    timespec c0{}, c1{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    long long seen = 0;
    const unsigned char* d = image.data;
    for (size_t i = 0; i < image.records; ++i, d += kMapRecordSize) {
      const MapRecord rec = DecodeMapRecord(d);
      if (MinuteCertainlyHidden(rec.lat, rec.lon)) continue;
      const MinuteImage o = ProjectMinutes(rec.lat, rec.lon);
      seen += o.visible;
    }
    benchmark::DoNotOptimize(seen);
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    cpu_ns += (c1.tv_sec - c0.tv_sec) * 1000000000LL + (c1.tv_nsec - c0.tv_nsec);
  };
  walk();  // fills the table
  cpu_ns = 0;
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(walk);
    for (std::thread& t : pool) t.join();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  OrbEnd();
  const double it = static_cast<double>(state.iterations());
  if (it > 0 && image.records > 0) {
    const double records = it * static_cast<double>(image.records);
    state.counters["ns_record"] = total / records * 1e9;
    state.counters["cpu_ns_record"] = static_cast<double>(cpu_ns.load()) / threads / records;
  }
  MapUnload(image);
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
  // The emulated PC shows and saves nothing while timing; the map pass's
  // bell goes to the console.
  g_threads = bench::TakeThreadsOption(argc, argv, "8");
  g_maps = bench::StartDrawBench(argc, argv, "orbview-bench", TERRALOG_WORLD_MAP, 7031, g_dir);

  bench::RegisterDrawCases(ORBVIEW_BUILD, g_maps, kSatellites, kDisplays, BM_Draw);
  // The full-resolution world, when it has been made (scripts/make-world-map
  // --full): frames only.
  static TimedMap full;
  const std::string full_path =
      std::string(TERRALOG_WORLD_MAP).substr(0, std::string(TERRALOG_WORLD_MAP).rfind('/') + 1) +
      "world-full.tlg";
  std::vector<const TimedMap*> frame_maps;
  for (const TimedMap& m : g_maps) frame_maps.push_back(&m);
  if (::access(full_path.c_str(), R_OK) == 0) {
    full.path = full_path;
    full.label = "world-full";
    frame_maps.push_back(&full);
  }
  for (const TimedMap* fm : frame_maps) {
    const TimedMap& m = *fm;
    for (int threads : {1, std::atoi(g_threads.c_str())}) {
      const std::string name = std::string(ORBVIEW_BUILD) + "/frames/" + m.label + "/h3000/threads" +
                               std::to_string(threads);
      benchmark::RegisterBenchmark(name.c_str(), BM_Frame, &m, &kSatellites[1], threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (const TimedMap& m : g_maps) {
    // One thread, and as many as a map pass on --threads has workers.
    std::vector<int> counts{1};
    if (const int workers = std::atoi(g_threads.c_str()) - 1; workers > 1) counts.push_back(workers);
    for (int threads : counts) {
      const std::string name = std::string(ORBVIEW_BUILD) + "/projection/" + m.label + "/h3000/threads" +
                               std::to_string(threads);
      benchmark::RegisterBenchmark(name.c_str(), BM_Projection, &m, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
#ifdef ORBVIEW_PROGRAM
  bench::RegisterBothPrograms(g_maps.back(), kSatellites, BM_BothPrograms);
#endif
  bench::FinishDrawBench(g_dir);
  return 0;
}
