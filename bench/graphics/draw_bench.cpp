// World-coordinate DRAW of short lines, clipping on and off, against the
// driver's DrvLineTo of the same dots. Built once per floating-point build.
// Counters, from alternating rounds in the same run:
//   vs_driver     time per DRAW over time per DrvLineTo of the same dots
//   added         (DRAW - DrvLineTo) / DrvLineTo: the library's own share
// The software build's cost over the coprocessor build's is the ratio of
// their vs_driver figures: the driver code is the same in both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "driver/driver.h"
#include "graphics/graphics.h"
#include "pc/pc.h"

namespace {

struct Point {
  REAL x, y;
};

// BOXMAP's set-up for a box of 60 by 26 degrees, in minutes, on the colour
// graphics adapter: the map in the upper three quarters of the screen.
void Start(bool clip) {
  pc::Reset();
  DrvReset();
  GrReset();
  std::fflush(stdout);
  GRSTRT(CgaDirect, 0, 0);
  if (!clip) NOCLIP();
  WINDOW(-125.0f * 60, -65.0f * 60, 24.0f * 60, 50.0f * 60);
  NDC(0, 1000, 0, 1000);
  VIEW(0, 1000, 250, 1000);
}

// A random walk of short steps (a few dots each) that wanders across the
// box's edges now and then, like a coastline.
std::vector<Point> Walk(int n) {
  std::vector<Point> pts;
  uint32_t s = 1;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>(s >> 8);
  };
  REAL x = -95.0f * 60, y = 37.0f * 60;
  for (int i = 0; i < n; ++i) {
    x += static_cast<REAL>(next() % 81 - 40) + 0.25f;
    y += static_cast<REAL>(next() % 61 - 30) - 0.5f;
    x = std::clamp(x, -130.0f * 60, -60.0f * 60);
    y = std::clamp(y, 20.0f * 60, 54.0f * 60);
    pts.push_back({x, y});
  }
  return pts;
}

struct DotXY {
  int16_t x, y;
};

template <typename Work>
double NsPerLine(Work work, size_t lines) {
  int64_t n = 0;
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(20)) {
    work();
    n += static_cast<int64_t>(lines);
    benchmark::ClobberMemory();
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  return ns / static_cast<double>(n);
}

void BM_Draw(benchmark::State& state) {
  const bool clip = state.range(0) != 0;
  const std::vector<Point> pts = Walk(4096);
  Start(clip);
  std::vector<DotXY> dots;
  for (const Point& p : pts) dots.push_back({XTODOT(p.x), YTODOT(p.y)});

  auto draw = [&] {
    MOVE(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) DRAW(pts[i].x, pts[i].y);
  };
  auto driver = [&] {
    DrvMoveTo(dots[0].x, dots[0].y);
    for (size_t i = 1; i < dots.size(); ++i) DrvLineTo(dots[i].x, dots[i].y);
  };
  for (auto _ : state) draw();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pts.size() - 1));

  double t_draw = 1e30, t_driver = 1e30;
  for (int round = 0; round < 9; ++round) {
    t_draw = std::min(t_draw, NsPerLine(draw, pts.size() - 1));
    t_driver = std::min(t_driver, NsPerLine(driver, dots.size() - 1));
  }
  state.counters["ns_draw"] = t_draw;
  state.counters["ns_driver"] = t_driver;
  state.counters["vs_driver"] = t_draw / t_driver;
  state.counters["added"] = (t_draw - t_driver) / t_driver;
}
BENCHMARK(BM_Draw)->ArgName("clip")->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
