// Helpers the benchmarks share: generated map data files, a plain read of
// a file, peak resident size, and timing a program run whole on piped
// input.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mapdata/map_image.h"

namespace bench {

// How a generated map data file's lines run. Each segment is a header
// record (a code of 1000 and over) followed by `min_left + r % left_range`
// point records (codes 1 to 5), each moved from the one before by up to
// `max_step` minutes in latitude and in longitude; r is the generator's
// next number.
struct MapShape {
  uint32_t seed;
  int min_left, left_range;
  int max_step;
  bool wrap_longitude;  // across the date line; otherwise held at -180/180
  std::span<const int16_t> header_codes;  // picked from; empty: 1000 to 7999
};

// Lines as a world map has them: segments of 2 to 200 points wandering in
// steps of up to 12 minutes from random starts, crossing the date line.
MapShape WanderingLines(uint32_t seed);

// Lines for the text tools: segments of 3 to 100 points in steps of up to
// 20 minutes, the six code groups, held inside the coordinate range.
MapShape TextToolLines();

// Writes `records` records of `shape` to `path`; false (reported with
// perror) when the file cannot be written.
bool WriteMap(const std::string& path, long long records, const MapShape& shape);

// WriteMap, exiting with status 1 when it fails.
void WriteMapOrExit(const std::string& path, long long records, const MapShape& shape);

// Reads the file with MapOpen/MapNext, adding every field into `sum`;
// the number of records (exits with status 1 when it cannot be opened).
long long ReadAll(const std::string& path, long long& sum);

// A map data file a benchmark times, with its best plain read.
struct TimedMap {
  std::string label, path;
  long long records = 0;
  double read_seconds = 0;  // best plain read of the whole file
};

// Best of three plain reads after one that fills the page cache; sets
// `records` and `read_seconds`.
void MeasurePlainRead(TimedMap& m);

// The maps of the drawing benchmarks, in `dir`: the world map at
// `world_map` (linked in as world.tlg; left out with a note when it is not
// there) and big.tlg, `records` wandering lines from `seed`; plain reads
// measured.
std::vector<TimedMap> PrepareMaps(const std::string& dir, const std::string& world_map,
                                  long long records, uint32_t seed);

// The start of a drawing benchmark's main: the emulated PC set to show
// and save nothing, `--records=N` (default 20 million) taken from the
// arguments and the rest given to the benchmark library, a scratch
// directory /tmp/<prefix>-XXXXXX made (into `dir`) and its maps prepared
// (PrepareMaps).
std::vector<TimedMap> StartDrawBench(int argc, char** argv, const char* prefix,
                                     const std::string& world_map, uint32_t seed,
                                     std::string& dir);

// Registers BM_PlainRead of the map as "PlainRead/<label>", in ms of real
// time.
void RegisterPlainRead(const TimedMap& m);

// The rounds a drawing case of a map of kRoundsRecords or more runs.
inline constexpr long long kRoundsRecords = 1'000'000;
inline constexpr int kRounds = 7;

// Registers, for each map, its plain read and `draw` for every case and
// display as "<build>/<map>/<case>/display<d>", in ms of real time, with
// kRounds iterations on the larger maps; `draw` is called as
// draw(state, &map, &case, display).
template <class Case, std::size_t N, class Draw>
void RegisterDrawCases(const char* build, const std::vector<TimedMap>& maps,
                       const Case (&cases)[N], std::span<const int> displays, Draw draw) {
  for (const TimedMap& m : maps) {
    RegisterPlainRead(m);
    for (const Case& c : cases) {
      for (int d : displays) {
        const std::string name = std::string(build) + "/" + m.label + "/" + c.label +
                                 "/display" + std::to_string(d);
        auto* b = benchmark::RegisterBenchmark(name.c_str(), draw, &m, &c, d);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        // A round of a million records or more takes a second or so, and
        // the time limit would allow one or two: seven give medians.
        if (m.records >= kRoundsRecords) b->Iterations(kRounds);
      }
    }
  }
}

// Registers `both` for every case on display 1 of the generated map as
// "programs/big/<case>/display1", two iterations in ms of real time; called
// as both(state, &big, &case, 1).
template <class Case, std::size_t N, class Both>
void RegisterBothPrograms(const TimedMap& big, const Case (&cases)[N], Both both) {
  for (const Case& c : cases) {
    const std::string name = std::string("programs/big/") + c.label + "/display1";
    benchmark::RegisterBenchmark(name.c_str(), both, &big, &c, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
  }
}

// Runs the registered benchmarks, shuts the library down and removes the
// scratch directory.
void FinishDrawBench(const std::string& dir);

// A new scratch directory /tmp/<prefix>-XXXXXX (exits with status 1 when
// it cannot be made).
std::string MakeScratchDir(const char* prefix);

// The value of the option `name` (as "--records=") in `arg`, or nullptr
// when `arg` is something else.
const char* OptionValue(const char* arg, const char* name);

// The peak resident size of this process, in kB.
long PeakRssKb();

// Runs `program` whole in `dir` with `input` piped into its standard
// input and its output into /dev/null; the elapsed seconds, or -1 when it
// failed.
double RunProgram(const char* program, const std::string& input, const std::string& dir);

// records/s of plain reads of the map, one per iteration.
void BM_PlainRead(benchmark::State& state, const TimedMap* m);

// The counters of a drawing benchmark: records/s of `records` drawn,
// x_read (the time per iteration over the map's plain read) and
// rss_growth_kB since `rss0`.
void SetDrawCounters(benchmark::State& state, long long records, double seconds,
                     const TimedMap& m, long rss0);

// The rounds of a drawing case timed against its floor, in seconds: each
// iteration draws on one thread, then on several, then runs the floor
// loop, so that the three of a round share the machine's state.
struct FloorTimes {
  std::vector<double> one, many, floor;
  void Add(double one_s, double many_s, double floor_s) {
    one.push_back(one_s);
    many.push_back(many_s);
    floor.push_back(floor_s);
  }
};
// The counters of a drawing case timed against its floor, from its rounds.
// The ratios are medians of each round's own ratio: on a shared machine
// one round in a slow minute moves a mean of the sums, while a ratio taken
// inside a round compares times of the same minute. x_floor (one over the
// floor), threads_x_floor (several over the floor), speedup (one over
// several); speedup_best (the best round on one thread over the best on
// several); ms_one, ms_threads and ms_floor (median rounds); x_read (the
// median round on one thread over the map's plain read); rss_growth_kB
// since `rss0`.
void SetFloorCounters(benchmark::State& state, const TimedMap& m, const FloorTimes& times,
                      long rss0);

// A map held in memory for live frames, as the live view holds it: loaded
// once (MapLoad), the pass's threads kept and TERRALOG_THREADS set to
// `threads` while it lives; `ok` is false when the file cannot be loaded.
class FrameMap {
 public:
  FrameMap(const std::string& path, int threads);
  ~FrameMap();
  FrameMap(const FrameMap&) = delete;
  FrameMap& operator=(const FrameMap&) = delete;

  bool ok = false;
  MapImage image;
};

// The times of a frames benchmark's frames, in seconds.
struct FrameTimes {
  std::vector<double> pass, frame;  // each frame's map pass and whole frame
  void Add(double pass_s, double frame_s) {
    pass.push_back(pass_s);
    frame.push_back(frame_s);
  }
};
// The counters of a frames benchmark: ms_frame (a whole frame) and
// ms_pass (its map pass), means per iteration, and ms_frame_p50 and
// ms_frame_p10, the median frame and the frame a tenth of the frames are
// faster than: on a shared machine the spread comes from the others'
// load, and these are the least touched by it.
void SetFrameCounters(benchmark::State& state, const FrameTimes& times);

// Takes `--threads=N` out of the arguments; its value, or `fallback`.
std::string TakeThreadsOption(int& argc, char** argv, const char* fallback);

// Times `draw` once per iteration and sets the drawing counters; `draw`
// returns the records it drew, or -1 when it could not open the map.
template <class Draw>
void TimeDraws(benchmark::State& state, const TimedMap& m, Draw draw) {
  long long n = 0;
  double seconds = 0;
  const long rss0 = PeakRssKb();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const long long drawn = draw();
    if (drawn < 0) {
      state.SkipWithError("cannot open the map data file");
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    n += drawn;
  }
  SetDrawCounters(state, n, seconds, m, rss0);
}

// Runs the coprocessor and the software build of a program whole, in turn,
// on `input` in `dir`: records/s of each, the software build's time over
// the coprocessor build's and the coprocessor build's over a plain read.
void BM_BothPrograms(benchmark::State& state, const TimedMap* m, const char* hw_program,
                     const char* sw_program, const std::string& input, const std::string& dir);

}  // namespace bench
