/*
 * Generates repeatable map files, times plain reads of them and turns the measured rounds into
 * benchmark counters. A drawing benchmark goes through StartDrawBench, which makes and measures
 * the maps, then registers cases that hold pointers to those maps, and ends in FinishDrawBench,
 * which runs the cases and removes the directory. The plain read has to be measured before the
 * cases run, because the x_read counters divide by it. The process environment is shared state:
 * StartDrawBench and FrameMap both set variables in it.
 */
#include "bench/common/bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "mapdata/map_pass.h"
#include "mapdata/map_reader.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// MapShape keeps only a span of these codes, so the array needs static lifetime to outlast the
// shapes that TextToolLines returns.
const int16_t kTextToolGroups[] = {1001, 1002, 2001, 2002, 4001, 7001};

}  // namespace

MapShape WanderingLines(uint32_t seed) {
  return {.seed = seed, .min_left = 1, .left_range = 199, .max_step = 12, .wrap_longitude = true,
          .header_codes = {}};
}

MapShape TextToolLines() {
  return {.seed = 12345, .min_left = 2, .left_range = 98, .max_step = 20,
          .wrap_longitude = false, .header_codes = kTextToolGroups};
}

// The file depends only on the shape, its seed and the record count. The order of the next() calls
// is part of that: adding or moving one changes every record after it.
bool WriteMap(const std::string& path, long long records, const MapShape& shape) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  uint32_t seed = shape.seed;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of a generator modulo 2^32 repeat after short periods, so the lowest eight are
    // dropped and 24-bit numbers remain.
    return seed >> 8;
  };
  // The number of possible moves, zero included: a max_step of 12 gives 25, so next() % 25 - 12
  // runs from -12 to 12.
  const uint32_t steps = static_cast<uint32_t>(2 * shape.max_step + 1);
  std::vector<unsigned char> block;
  block.reserve(6 << 16);
  int lat = 0, lon = 0;
  long long left = 0;
  for (long long i = 0; i < records; ++i) {
    MapRecord r;
    // With no points left, this record becomes a header at a fresh random start, and left is set
    // to the points that follow. With min_left 1 and left_range 199 that is 1 to 199 points. The
    // last segment may be cut short by the record count.
    if (left == 0) {
      left = shape.min_left + next() % static_cast<uint32_t>(shape.left_range);
      lat = static_cast<int>(next() % 10801) - 5400;
      lon = static_cast<int>(next() % 21601) - 10800;
      r.code = shape.header_codes.empty()
                   ? static_cast<int16_t>(1000 + next() % 7000)
                   : shape.header_codes[next() % shape.header_codes.size()];
    } else {
      --left;
      // Latitude is held at the poles for both kinds of shape; only longitude can wrap.
      lat = std::clamp(lat + static_cast<int>(next() % steps) - shape.max_step, -5400, 5400);
      lon += static_cast<int>(next() % steps) - shape.max_step;
      // One turn of 21600 minutes is enough because a step is far smaller: 10795 + 10 = 10805
      // becomes -10795.
      if (shape.wrap_longitude) {
        if (lon > 10800) lon -= 21600;
        if (lon < -10800) lon += 21600;
      } else {
        lon = std::clamp(lon, -10800, 10800);
      }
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
  // The error flag is read before fclose, which ends the stream. The file is closed even if a
  // write had failed, and fclose itself can report a failure when it flushes the last buffered
  // bytes.
  const bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

void WriteMapOrExit(const std::string& path, long long records, const MapShape& shape) {
  if (!WriteMap(path, records, shape)) std::exit(1);
}

long long ReadAll(const std::string& path, long long& sum) {
  MapReader r;
  if (!MapOpen(r, path)) {
    std::perror(path.c_str());
    std::exit(1);
  }
  long long n = 0;
  MapRecord rec;
  while (MapNext(r, rec)) {
    // Summing the fields gives the caller a result to pass to DoNotOptimize, so the decoding
    // cannot be dropped as unused.
    sum += rec.code + rec.lat + rec.lon;
    ++n;
  }
  MapClose(r);
  return n;
}

void MeasurePlainRead(TimedMap& m) {
  long long sum = 0;
  m.read_seconds = 1e30;
  for (int i = 0; i < 4; ++i) {
    const auto t0 = Clock::now();
    m.records = ReadAll(m.path, sum);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // Round 0 only warms the page cache and is not counted; the minimum is over rounds 1 to 3.
    if (i > 0) m.read_seconds = std::min(m.read_seconds, s);
  }
  benchmark::DoNotOptimize(sum);
}

std::vector<TimedMap> PrepareMaps(const std::string& dir, const std::string& world_map,
                                  long long records, uint32_t seed) {
  std::vector<TimedMap> maps;
  if (std::filesystem::exists(world_map)) {
    std::filesystem::create_symlink(world_map, dir + "/world.tlg");
    maps.push_back({"world", dir + "/world.tlg"});
  } else {
    std::fprintf(stderr, "no world map at %s: only the generated file is timed\n",
                 world_map.c_str());
  }
  // The generated map is pushed last, and the benchmark's main relies on that when it takes the
  // back of the vector as the big file.
  maps.push_back({"big", dir + "/big.tlg"});
  WriteMapOrExit(maps.back().path, records, WanderingLines(seed));
  for (TimedMap& m : maps) MeasurePlainRead(m);
  return maps;
}

std::vector<TimedMap> StartDrawBench(int argc, char** argv, const char* prefix,
                                     const std::string& world_map, uint32_t seed,
                                     std::string& dir) {
  setenv("TERRALOG_SCREEN", "none", 1);
  unsetenv("TERRALOG_SNAPSHOT");
  long long records = 20000000;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // This option is kept from the benchmark library. If it is given more than once, the last
    // value counts.
    if (const char* v = OptionValue(argv[i], "--records=")) {
      records = std::atoll(v);
    } else {
      args.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  dir = MakeScratchDir(prefix);
  return PrepareMaps(dir, world_map, records, seed);
}

void RegisterPlainRead(const TimedMap& m) {
  // The case stores the address of m, so the map must stay where it is until the benchmarks have
  // run.
  benchmark::RegisterBenchmark(("PlainRead/" + m.label).c_str(), BM_PlainRead, &m)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void FinishDrawBench(const std::string& dir) {
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
}

std::string MakeScratchDir(const char* prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
  // mkdtemp replaces the six X characters in the string itself, so tmpl then holds the real
  // directory name.
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return tmpl;
}

const char* OptionValue(const char* arg, const char* name) {
  const size_t n = std::strlen(name);
  // The result points into arg, just past the name, and is an empty string when nothing follows
  // the equals sign.
  return std::strncmp(arg, name, n) == 0 ? arg + n : nullptr;
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // On Linux this is in kB. It is a high-water mark that never falls, so a difference of two
  // readings is 0 unless a new peak was reached between them.
  return u.ru_maxrss;
}

double RunProgram(const char* program, const std::string& input, const std::string& dir) {
  int in[2];
  if (pipe(in) != 0) return -1;
  // The clock starts before fork, so process creation and program loading count in the result.
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child must drop its copy of the write end, or its standard input would never reach end
    // of file.
    close(in[1]);
    dup2(in[0], 0);
    close(in[0]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null != nullptr) dup2(fileno(null), 1);
    execl(program, program, static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves the stdio buffers copied from the parent
    // unflushed, so its pending output is not printed twice.
    _exit(127);
  }
  close(in[0]);
  const bool written =
      write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  // Closing the write end gives the program end of file after the input; it has to come before
  // waitpid, or a program reading to the end would wait forever.
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return s;
}

void BM_PlainRead(benchmark::State& state, const TimedMap* m) {
  long long sum = 0, n = 0;
  for (auto _ : state) n += ReadAll(m->path, sum);
  benchmark::DoNotOptimize(sum);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void SetDrawCounters(benchmark::State& state, long long records, double seconds,
                     const TimedMap& m, long rss0) {
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  if (state.iterations() > 0 && m.read_seconds > 0) {
    // Mean seconds per iteration over the best plain read: 3 s in 2 iterations against a 0.5 s
    // read gives 3.
    state.counters["x_read"] =
        seconds / static_cast<double>(state.iterations()) / m.read_seconds;
  }
  state.counters["rss_growth_kB"] = static_cast<double>(PeakRssKb() - rss0);
}

namespace {

// The median of `v` (the mean of the middle two when there are even many);
// 0 when it is empty.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  // v is a copy, so sorting it leaves the caller's rounds in the order that MedianRatio pairs them
  // by.
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of the rounds' ratios a[i] / b[i].
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // A round with a zero divisor is left out. Times of 2, 2 and 6 over 1, 1 and 2 give 2, 2 and
    // 3, whose median is 2.
    if (b[i] > 0) r.push_back(a[i] / b[i]);
  }
  return Median(std::move(r));
}

}  // namespace

void SetFloorCounters(benchmark::State& state, const TimedMap& m, const FloorTimes& times,
                      long rss0) {
  const auto positive = [](const std::vector<double>& v) {
    // The emptiness test comes first because min_element of an empty vector is its end, which must
    // not be dereferenced.
    return !v.empty() && *std::min_element(v.begin(), v.end()) > 0;
  };
  // When the first round fails, nothing was added to the times, and only the memory counter is
  // set.
  if (positive(times.one) && positive(times.many) && positive(times.floor)) {
    state.counters["x_floor"] = MedianRatio(times.one, times.floor);
    state.counters["threads_x_floor"] = MedianRatio(times.many, times.floor);
    state.counters["speedup"] = MedianRatio(times.one, times.many);
    state.counters["speedup_best"] = *std::min_element(times.one.begin(), times.one.end()) /
                                     *std::min_element(times.many.begin(), times.many.end());
    state.counters["ms_one"] = Median(times.one) * 1e3;
    state.counters["ms_threads"] = Median(times.many) * 1e3;
    state.counters["ms_floor"] = Median(times.floor) * 1e3;
    if (m.read_seconds > 0) state.counters["x_read"] = Median(times.one) / m.read_seconds;
  }
  state.counters["rss_growth_kB"] = static_cast<double>(PeakRssKb() - rss0);
}

std::string TakeThreadsOption(int& argc, char** argv, const char* fallback) {
  std::string value = fallback;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (const char* v = OptionValue(argv[i], "--threads=")) {
      value = v;
    } else {
      // The arguments that stay are moved down over the removed ones; kept starts at 1 so the
      // program name remains.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return value;
}

void BM_BothPrograms(benchmark::State& state, const TimedMap* m, const char* hw_program,
                     const char* sw_program, const std::string& input, const std::string& dir) {
  double hw = 0, sw = 0;
  for (auto _ : state) {
    const double a = RunProgram(hw_program, input, dir);
    const double b = RunProgram(sw_program, input, dir);
    if (a < 0 || b < 0) {
      state.SkipWithError("a program failed");
      break;
    }
    hw += a;
    sw += b;
  }
  const double runs = static_cast<double>(state.iterations());
  // hw is still 0 when the first round failed, and the divisions below are then skipped.
  if (hw > 0) {
    state.counters["hw_records/s"] = static_cast<double>(m->records) * runs / hw;
    state.counters["softfp_records/s"] = static_cast<double>(m->records) * runs / sw;
    state.counters["softfp_x_hw"] = sw / hw;
    state.counters["hw_x_read"] = hw / runs / m->read_seconds;
  }
}

FrameMap::FrameMap(const std::string& path, int threads) {
  MapReader r;
  ok = MapOpen(r, path) && MapLoad(image, r);
  // The reader is closed whether or not loading worked; the frames draw from image, not from the
  // file.
  MapClose(r);
  if (threads > 1) MapPassKeepThreads(threads);
  ::setenv("TERRALOG_THREADS", std::to_string(threads).c_str(), 1);
}

// The variable is removed, not put back to an earlier value, so two of these objects must not
// overlap in time.
FrameMap::~FrameMap() {
  ::unsetenv("TERRALOG_THREADS");
  MapPassKeepThreads(0);
  MapUnload(image);
}

void SetFrameCounters(benchmark::State& state, const FrameTimes& times) {
  const size_t n = times.frame.size();
  if (n == 0) return;
  double pass = 0, frame = 0;
  for (size_t i = 0; i < n; ++i) {
    pass += times.pass[i];
    frame += times.frame[i];
  }
  state.counters["ms_frame"] = frame / static_cast<double>(n) * 1e3;
  state.counters["ms_pass"] = pass / static_cast<double>(n) * 1e3;
  std::vector<double> sorted = times.frame;
  std::sort(sorted.begin(), sorted.end());
  // For an even count this is the upper of the middle two, unlike Median: 50 frames give index 25
  // here and index 5 below.
  state.counters["ms_frame_p50"] = sorted[n / 2] * 1e3;
  state.counters["ms_frame_p10"] = sorted[n / 10] * 1e3;
}

}  // namespace bench
