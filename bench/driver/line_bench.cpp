// Dots per second of DrvLineTo on every device, against a plain loop that
// walks the same lines and writes their dots straight into a byte array.
// Each device benchmark also reports vs_plain_loop: its best time per dot
// over the plain loop's, from alternating rounds in the same run; on the
// colour graphics adapter also vs_packed_loop, against a plain loop that
// merges the same dots into the adapter's packed layout inline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/bands.h"
#include "driver/driver.h"
#include "driver/state.h"
#include "pc/pc.h"

namespace {

struct Line {
  int16_t x0, y0, x1, y1;
};

// Lines from the middle to points all round the border (every octant),
// plus a few across the whole screen.
std::vector<Line> Lines(int w, int h) {
  std::vector<Line> lines;
  const int16_t cx = static_cast<int16_t>(w / 2), cy = static_cast<int16_t>(h / 2);
  for (int i = 0; i < 16; ++i) {
    const int16_t x = static_cast<int16_t>(i * (w - 1) / 15), y = static_cast<int16_t>(i * (h - 1) / 15);
    lines.push_back({cx, cy, x, 0});
    lines.push_back({cx, cy, x, static_cast<int16_t>(h - 1)});
    lines.push_back({cx, cy, 0, y});
    lines.push_back({cx, cy, static_cast<int16_t>(w - 1), y});
  }
  lines.push_back({0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1)});
  lines.push_back({static_cast<int16_t>(w - 1), 0, 0, static_cast<int16_t>(h - 1)});
  return lines;
}

// The plain loop: the same error-term walk, inline, handing each dot to
// `put`.
template <typename Put>
int64_t WalkLines(const std::vector<Line>& lines, Put put) {
  int64_t n = 0;
  for (const Line& l : lines) {
    int x = l.x0, y = l.y0;
    const int sx = l.x1 >= x ? 1 : -1, sy = l.y1 >= y ? 1 : -1;
    const int a = std::abs(l.x1 - x), b = std::abs(l.y1 - y);
    int e = 0;
    if (a >= b) {
      for (int i = 0; i < a; ++i) {
        x += sx;
        e += 2 * b;
        if (e > a) {
          y += sy;
          e -= 2 * a;
        }
        put(x, y);
      }
      n += a;
    } else {
      for (int i = 0; i < b; ++i) {
        y += sy;
        e += 2 * a;
        if (e > b) {
          x += sx;
          e -= 2 * b;
        }
        put(x, y);
      }
      n += b;
    }
  }
  return n;
}

// One byte per dot.
int64_t PlainLines(const std::vector<Line>& lines, uint8_t* dots, int w) {
  return WalkLines(lines, [=](int x, int y) { dots[y * w + x] = 3; });
}

// The colour graphics adapter's own packed layout (bank, line, dots per
// byte), merged inline: what the driver does without the table.
int64_t PackedCgaLines(const std::vector<Line>& lines, uint8_t* video, int w, int h) {
  const int shift = w == 320 ? 2 : 3, bits = w == 320 ? 2 : 1;
  return WalkLines(lines, [=](int x, int y) {
    const int line = h - 1 - y;
    uint8_t& b = video[(line & 1) * 0x2000 + (line >> 1) * 80 + (x >> shift)];
    const int field = x & ((1 << shift) - 1);
    const uint8_t mask = static_cast<uint8_t>(((1 << bits) - 1) << (8 - bits * (field + 1)));
    b = static_cast<uint8_t>((b & ~mask) | (0xFF & mask));
  });
}

int64_t DriverLines(const std::vector<Line>& lines) {
  int64_t n = 0;
  for (const Line& l : lines) {
    DrvMoveTo(l.x0, l.y0);
    DrvLineTo(l.x1, l.y1);
    n += std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0));
  }
  return n;
}

// Nanoseconds per dot of `draw` (which returns the dots it drew): the best
// of one timed round of about 20 ms.
template <typename Draw>
double NsPerDot(Draw draw) {
  int64_t n = 0;
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(20)) {
    n += draw();
    benchmark::ClobberMemory();
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  return ns / static_cast<double>(n);
}

// The driver's time per dot over the plain loop's on the same lines: rounds
// of the two alternate and the best round of each counts, so both see the
// same machine. Forty rounds: on a loaded machine nine left the ratio
// wandering by a third from run to run.
struct Ratios {
  double plain, packed;
};
Ratios VsPlainLoops(const std::vector<Line>& lines, int w, int h, bool cga) {
  std::vector<uint8_t> dots(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::vector<uint8_t> video(0x4000);
  double plain = 1e30, packed = 1e30, driver = 1e30;
  for (int round = 0; round < 40; ++round) {
    plain = std::min(plain, NsPerDot([&] { return PlainLines(lines, dots.data(), w); }));
    if (cga) packed = std::min(packed, NsPerDot([&] { return PackedCgaLines(lines, video.data(), w, h); }));
    driver = std::min(driver, NsPerDot([&] { return DriverLines(lines); }));
  }
  return {driver / plain, cga ? driver / packed : 0.0};
}

void BM_PlainLoop(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<Line> lines = Lines(w, h);
  std::vector<uint8_t> dots(static_cast<size_t>(w) * static_cast<size_t>(h));
  int64_t n = 0;
  for (auto _ : state) {
    n += PlainLines(lines, dots.data(), w);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_PlainLoop)->Args({320, 200})->Args({640, 200})->Args({640, 480});

void BM_LineTo(benchmark::State& state, int16_t type, int16_t mode, std::vector<int16_t> params) {
  pc::Reset();
  DrvReset();
  int16_t status = 0;
  std::fflush(stdout);
  DrvStart(type, mode, params.data(), status);
  DrvSetColor(1);
  if (status != 0) {
    state.SkipWithError("DrvStart failed");
    return;
  }
  const int w = g_drv.ops.Width, h = g_drv.ops.Height;
  const std::vector<Line> lines = Lines(w, h);
  int64_t n = 0;
  for (auto _ : state) {
    n += DriverLines(lines);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(n);
  const Ratios r = VsPlainLoops(lines, w, h, type == CgaDirect);
  state.counters["vs_plain_loop"] = r.plain;
  if (type == CgaDirect) state.counters["vs_packed_loop"] = r.packed;
}
BENCHMARK_CAPTURE(BM_LineTo, CgaDirect0, CgaDirect, 0, {3, 0, 0, 1, 0});
BENCHMARK_CAPTURE(BM_LineTo, CgaDirect1, CgaDirect, 1, {15, 0});
BENCHMARK_CAPTURE(BM_LineTo, Z100Mode0, Z100, 0, {7, 0, 0});
BENCHMARK_CAPTURE(BM_LineTo, Z100Mode1, Z100, 1, {7, 0, 0});
BENCHMARK_CAPTURE(BM_LineTo, Ids440, Ids440, 0, {3, 0, 0, 1});
BENCHMARK_CAPTURE(BM_LineTo, BiosVideo16, BiosVideo, 16, {15, 0, 640, 350, 1, 1});

// The same lines with their dots on `threads` band threads against one
// thread drawing them at once: rounds of each alternate, the best of each
// counts, and a banded round includes writing every recorded dot.
double BandedNsPerDot(const std::vector<Line>& lines, int threads) {
  int64_t n = 0;
  const auto t0 = std::chrono::steady_clock::now();
  if (!DrvBandsBegin(threads)) return 0;
  while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(20)) n += DriverLines(lines);
  DrvBandsEnd();
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  return ns / static_cast<double>(n);
}

int g_band_threads = 8;

// Starts the device of a case from the power-on state, colour 1; false,
// and the case skipped, when it does not start.
bool StartCase(benchmark::State& state, int16_t type, int16_t mode, const std::vector<int16_t>& params) {
  pc::Reset();
  DrvReset();
  int16_t status = 0;
  DrvStart(type, mode, params.data(), status);
  DrvSetColor(1);
  if (status != 0) state.SkipWithError("DrvStart failed");
  return status == 0;
}

void BM_Bands(benchmark::State& state, int16_t type, int16_t mode, std::vector<int16_t> params) {
  if (!StartCase(state, type, mode, params)) return;
  const std::vector<Line> lines = Lines(g_drv.ops.Width, g_drv.ops.Height);
  double one = 1e30, banded = 1e30;
  for (auto _ : state) {
    for (int round = 0; round < 20; ++round) {
      one = std::min(one, NsPerDot([&] { return DriverLines(lines); }));
      const double b = BandedNsPerDot(lines, g_band_threads);
      if (b == 0) {
        state.SkipWithError("no band threads");
        return;
      }
      banded = std::min(banded, b);
    }
  }
  state.counters["ns_dot_one"] = one;
  state.counters["ns_dot_bands"] = banded;
  state.counters["speedup"] = one / banded;
}
BENCHMARK_CAPTURE(BM_Bands, CgaDirect0, CgaDirect, 0, {3, 0, 0, 1, 0})->Iterations(1);
BENCHMARK_CAPTURE(BM_Bands, Z100Mode1, Z100, 1, {7, 0, 0})->Iterations(1);
BENCHMARK_CAPTURE(BM_Bands, Ids440, Ids440, 0, {3, 0, 0, 1})->Iterations(1);
BENCHMARK_CAPTURE(BM_Bands, BiosVideo16, BiosVideo, 16, {15, 0, 640, 350, 1, 1})->Iterations(1);

// Lines of one dot each, as real maps' are: a wander of 65 536 steps to a
// neighbouring dot, drawn by single DrvLineTo calls and by DrvLinesTo runs
// of 1024, rounds alternating, the best of each; in the programs' write
// mode 1 (styled, solid).
void BM_ShortLines(benchmark::State& state, int16_t type, int16_t mode, std::vector<int16_t> params) {
  if (!StartCase(state, type, mode, params)) return;
  DrvSetWriteMode(1, 0);
  std::vector<DrvDot> dots;
  int x = g_drv.ops.Width / 2, y = g_drv.ops.Height / 2;
  uint32_t r = 12345;
  for (int i = 0; i < 65536; ++i) {
    r = r * 1103515245u + 12345u;
    const int step = static_cast<int>((r >> 16) % 8);
    static const int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    x = std::clamp(x + kDx[step], 0, g_drv.ops.Width - 1);
    y = std::clamp(y + kDy[step], 0, g_drv.ops.Height - 1);
    dots.push_back(DrvDot{static_cast<int16_t>(x), static_cast<int16_t>(y)});
  }
  const int64_t n = static_cast<int64_t>(dots.size());
  double single = 1e30, run = 1e30;
  for (auto _ : state) {
    for (int round = 0; round < 20; ++round) {
      single = std::min(single, NsPerDot([&] {
                          for (const DrvDot& d : dots) DrvLineTo(d.x, d.y);
                          return n;
                        }));
      run = std::min(run, NsPerDot([&] {
                       for (size_t i = 0; i < dots.size(); i += 1024) DrvLinesTo(&dots[i], 1024);
                       return n;
                     }));
    }
  }
  state.counters["ns_line_single"] = single;
  state.counters["ns_line_run"] = run;
  state.counters["single_x_run"] = single / run;
}
BENCHMARK_CAPTURE(BM_ShortLines, CgaDirect0, CgaDirect, 0, {3, 0, 0, 1, 0})->Iterations(1);
BENCHMARK_CAPTURE(BM_ShortLines, Z100Mode1, Z100, 1, {7, 0, 0})->Iterations(1);
BENCHMARK_CAPTURE(BM_ShortLines, BiosVideo16, BiosVideo, 16, {15, 0, 640, 350, 1, 1})->Iterations(1);

}  // namespace

// --threads=N: the band threads of the BM_Bands cases (8 unless told).
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--threads=", 10) == 0) {
      g_band_threads = std::atoi(argv[i] + 10);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
