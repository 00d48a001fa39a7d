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

#include <string>
#include <vector>

#include "bench/common/bench_support.h"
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

void BM_Draw(benchmark::State& state, const TimedMap* f, const BoxCase* box, int display) {
  bench::TimeDraws(state, *f, [&]() -> long long {
    BoxmapStartGraphics(static_cast<int16_t>(display));
    BoxmapSetUp(box->box);
    BoxmapDrawFrame(box->box);
    MapReader r;
    if (!MapOpen(r, f->path)) return -1;
    BoxmapResetPrevious();
    const long long n = BoxmapDrawMap(r);
    MapClose(r);
    BoxmapEndGraphics(static_cast<int16_t>(display));
    return n;
  });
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
  g_files =
      bench::StartDrawBench(argc, argv, "boxmap-bench", TERRALOG_WORLD_MAP, 20261220, g_dir);

  bench::RegisterDrawCases(BOXMAP_BUILD, g_files, kBoxes, kDisplays, BM_Draw);
#ifdef BOXMAP_PROGRAM
  bench::RegisterBothPrograms(g_files.back(), kBoxes, BM_BothPrograms);
#endif
  bench::FinishDrawBench(g_dir);
  return 0;
}
