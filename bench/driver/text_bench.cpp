// Cost of DrvText per written dot, against the line generator's cost per
// dot on the same device, measured in the same run.
//
// Each iteration writes one 80-character line at size 1 or 4, at angle 0,
// broken into as many calls as the screen width needs (a screen row of
// characters per call, moving down a cell each time, wrapping to the top).
// Counters:
//   ns_per_dot        DrvText time per dot written (per CurrentDotWriter call)
//   line_ns_per_dot   DrvLineTo time per dot, measured just before
//   vs_line           the ratio of the two
//   vs_line_per_cell  DrvText time per dot of the character cells (each cell
//                     dot costs a step, set or not) over the line's cost
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "driver/builtin_font.h"
#include "driver/driver.h"
#include "pc/pc.h"

namespace {

struct Device {
  const char* name;
  int16_t type, mode;
  std::vector<int16_t> params;
  int16_t colour;
};

const std::vector<Device>& Devices() {
  static const std::vector<Device> kDevices = {
      {"BiosVideo16", BiosVideo, 16, {15, 0, 640, 350, 1, 1}, 15},
      {"CgaDirect0", CgaDirect, 0, {3, 0, 0, 1, 0}, 3},
      {"CgaDirect1", CgaDirect, 1, {15, 0}, 1},
      {"Z100Mode0", Z100, 0, {7, 0, 0}, 7},
      {"Z100Mode1", Z100, 1, {7, 0}, 7},
      {"Ids440", Ids440, 0, {3, 0, 0, 1}, 3},
  };
  return kDevices;
}

// One line of the line editor's length.
constexpr char kLineText[] =
    "The quick brown fox jumps over the lazy dog; 0123456789 (x+y)/2 = [VALUE] * 3.14";
static_assert(sizeof(kLineText) == 81);
constexpr std::string_view kLine(kLineText, 80);

int16_t g_status;

struct Extent {
  int16_t columns, rows;  // Width and Height
};

Extent Start(const Device& d) {
  setenv("TERRALOG_SCREEN", "none", 1);
  pc::Reset();
  DrvReset();
  DrvStart(d.type, d.mode, d.params.data(), g_status);
  DrvSetColor(d.colour);
  DrvUseBuiltinFont();
  int16_t x = 0, y = 0;
  DrvExtent(x, y);
  return {static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1)};
}

// Nanoseconds per dot of DrvLineTo: a fan of lines from the bottom left
// corner and back, run for at least 50 ms.
double LineNsPerDot(Extent e) {
  using Clock = std::chrono::steady_clock;
  const int16_t w = static_cast<int16_t>(e.columns - 1), h = static_cast<int16_t>(e.rows - 1);
  std::vector<std::pair<int16_t, int16_t>> targets;
  for (int k = 0; k <= 8; ++k) {
    targets.push_back({w, static_cast<int16_t>(h * k / 8)});
    targets.push_back({0, 0});
    targets.push_back({static_cast<int16_t>(w * k / 8), h});
    targets.push_back({0, 0});
  }
  int64_t dots_per_round = 0;
  int16_t cx = 0, cy = 0;
  for (auto [x, y] : targets) {
    dots_per_round += std::max(std::abs(x - cx), std::abs(y - cy));
    cx = x;
    cy = y;
  }
  int64_t dots = 0;
  const auto begin = Clock::now();
  auto now = begin;
  while (now - begin < std::chrono::milliseconds(50)) {
    DrvMoveTo(0, 0);
    for (auto [x, y] : targets) DrvLineTo(x, y);
    dots += dots_per_round;
    now = Clock::now();
  }
  return std::chrono::duration<double, std::nano>(now - begin).count() / static_cast<double>(dots);
}

// Dots written and cell dots stepped over by one pass of kLine at `size`.
void CountDots(int size, int64_t& written, int64_t& cells) {
  written = 0;
  for (unsigned char c : kLine) {
    const uint8_t* glyph = BuiltinFont.data() + c * kGlyphBytes;
    for (int row = 0; row < kGlyphBytes; ++row) {
      written += __builtin_popcount(glyph[row] & 0x7Fu) * size * size;
    }
  }
  cells = static_cast<int64_t>(kLine.size()) * 8 * 9 * size * size;
}

void BM_Text(benchmark::State& state) {
  const Device& d = Devices()[static_cast<size_t>(state.range(0))];
  const int16_t size = static_cast<int16_t>(state.range(1));
  state.SetLabel(d.name);
  const Extent e = Start(d);
  const double line_ns = LineNsPerDot(e);

  // Characters per call: the cell plus one free dot must fit the width;
  // rows: a cell and three rows of descender below, one free row above.
  const int per_call = (e.columns - 1) / (8 * size);
  const int cell_rows = 9 * size;
  const int first_base = e.rows - 1 - cell_rows;
  int base = first_base;

  int64_t written = 0, cells = 0;
  CountDots(size, written, cells);

  using Clock = std::chrono::steady_clock;
  const auto begin = Clock::now();
  for (auto _ : state) {
    for (size_t at = 0; at < kLine.size(); at += static_cast<size_t>(per_call)) {
      const int16_t n = static_cast<int16_t>(std::min<size_t>(per_call, kLine.size() - at));
      DrvMoveTo(0, static_cast<int16_t>(base));
      DrvText(size, 0, n, kLine.data() + at);
      base -= cell_rows + 3 * size;
      if (base < 3 * size) base = first_base;
    }
  }
  const double elapsed =
      std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
  if (g_status != 0) state.SkipWithError("DrvText reported a status");

  const double iterations = static_cast<double>(state.iterations());
  const double ns_per_dot = elapsed / (iterations * static_cast<double>(written));
  const double ns_per_cell = elapsed / (iterations * static_cast<double>(cells));
  state.counters["ns_per_dot"] = ns_per_dot;
  state.counters["line_ns_per_dot"] = line_ns;
  state.counters["vs_line"] = ns_per_dot / line_ns;
  state.counters["vs_line_per_cell"] = ns_per_cell / line_ns;
  state.SetItemsProcessed(state.iterations() * written);
}

void TextArgs(benchmark::internal::Benchmark* b) {
  for (int64_t device = 0; device < static_cast<int64_t>(Devices().size()); ++device) {
    for (int64_t size : {1, 4}) b->Args({device, size});
  }
  b->ArgNames({"device", "size"});
}

BENCHMARK(BM_Text)->Apply(TextArgs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
