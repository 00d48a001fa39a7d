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

#include <string>
#include <vector>

#include "bench/common/bench_support.h"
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
    {"h1000", 20, 10, 1000, "20\n10\n1000\n"},
};
const int kDisplays[] = {1, 2};

std::string g_dir;
std::vector<TimedMap> g_maps;

void BM_Draw(benchmark::State& state, const TimedMap* m, const Satellite* s, int display) {
  bench::TimeDraws(state, *m, [&]() -> long long {
    OrbReset();
    DisplayChoice = static_cast<int16_t>(display);
    PROJ.phi0 = s->lat;
    PROJ.lam0 = s->lon;
    PROJ.H = s->h;
    if (!MapOpen(MapFile, m->path)) return -1;
    OrbDraw();
    MapClose(MapFile);
    OrbEnd();
    return m->records;
  });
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
  g_maps = bench::StartDrawBench(argc, argv, "orbview-bench", TERRALOG_WORLD_MAP, 7031, g_dir);

  bench::RegisterDrawCases(ORBVIEW_BUILD, g_maps, kSatellites, kDisplays, BM_Draw);
#ifdef ORBVIEW_PROGRAM
  bench::RegisterBothPrograms(g_maps.back(), kSatellites, BM_BothPrograms);
#endif
  bench::FinishDrawBench(g_dir);
  return 0;
}
