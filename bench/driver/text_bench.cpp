// Cost of DrvText per written dot, against the line generator's cost per
// dot on the same device, measured in the same run.
//
// Each iteration writes one 80-character line at size 1 or 4, at angle 0,
// broken into as many calls as the screen width needs (a screen row of
// characters per call, moving down a cell each time, wrapping to the top).
// The reference is a fan of DrvLineTo lines on the same device. Rounds of
// about 10 ms of each alternate nine times before the timed loop, and the
// best round of each counts:
//   ns_per_dot        DrvText time per dot written (per CurrentDotWriter call)
//   line_ns_per_dot   DrvLineTo time per dot
//   vs_line           the ratio of the two
//   vs_line_per_cell  DrvText time per dot of the character cells (written
//                     or not) over the line's time per dot
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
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

// The reference: a fan of lines from the bottom left corner and back.
class LineFan {
 public:
  explicit LineFan(Extent e) {
    const int16_t w = static_cast<int16_t>(e.columns - 1), h = static_cast<int16_t>(e.rows - 1);
    for (int k = 0; k <= 8; ++k) {
      targets_.push_back({w, static_cast<int16_t>(h * k / 8)});
      targets_.push_back({0, 0});
      targets_.push_back({static_cast<int16_t>(w * k / 8), h});
      targets_.push_back({0, 0});
    }
    int16_t cx = 0, cy = 0;
    for (auto [x, y] : targets_) {
      dots_ += std::max(std::abs(x - cx), std::abs(y - cy));
      cx = x;
      cy = y;
    }
  }
  int64_t Dots() const { return dots_; }
  void Run() const {
    DrvMoveTo(0, 0);
    for (auto [x, y] : targets_) DrvLineTo(x, y);
  }

 private:
  std::vector<std::pair<int16_t, int16_t>> targets_;
  int64_t dots_ = 0;
};

// One pass of kLine at one size: a screen row of characters per call.
class TextPass {
 public:
  TextPass(Extent e, int16_t size)
      : size_(size),
        per_call_((e.columns - 1) / (8 * size)),  // the cell and one free dot
        cell_rows_(9 * size),
        first_base_(e.rows - 1 - cell_rows_),  // one free row above the top
        base_(first_base_) {
    for (unsigned char c : kLine) {
      const uint8_t* glyph = BuiltinFont.data() + c * kGlyphBytes;
      for (int row = 0; row < kGlyphBytes; ++row) {
        written_ += std::popcount(static_cast<unsigned>(glyph[row] & 0x7Fu)) * size * size;
      }
    }
    cells_ = static_cast<int64_t>(kLine.size()) * 8 * 9 * size * size;
  }
  int64_t Written() const { return written_; }
  int64_t Cells() const { return cells_; }
  void Run() {
    for (size_t at = 0; at < kLine.size(); at += static_cast<size_t>(per_call_)) {
      const int16_t n = static_cast<int16_t>(std::min<size_t>(per_call_, kLine.size() - at));
      DrvMoveTo(0, static_cast<int16_t>(base_));
      DrvText(size_, 0, n, kLine.data() + at);
      base_ -= cell_rows_ + 3 * size_;  // room for the descenders
      if (base_ < 3 * size_) base_ = first_base_;
    }
  }

 private:
  int16_t size_;
  int per_call_, cell_rows_, first_base_, base_;
  int64_t written_ = 0, cells_ = 0;
};

// Nanoseconds per unit of the best of `rounds` rounds of about 10 ms each.
template <class Run>
double RoundNs(Run&& run, int64_t units) {
  using Clock = std::chrono::steady_clock;
  int64_t done = 0;
  const auto begin = Clock::now();
  auto now = begin;
  while (now - begin < std::chrono::milliseconds(10)) {
    run();
    done += units;
    now = Clock::now();
  }
  return std::chrono::duration<double, std::nano>(now - begin).count() /
         static_cast<double>(done);
}

void BM_Text(benchmark::State& state) {
  const Device& d = Devices()[static_cast<size_t>(state.range(0))];
  const int16_t size = static_cast<int16_t>(state.range(1));
  state.SetLabel(d.name);
  const Extent e = Start(d);
  const LineFan fan(e);
  TextPass pass(e, size);

  double line_ns = 1e300, text_ns = 1e300;
  for (int round = 0; round < 9; ++round) {
    line_ns = std::min(line_ns, RoundNs([&] { fan.Run(); }, fan.Dots()));
    text_ns = std::min(text_ns, RoundNs([&] { pass.Run(); }, pass.Written()));
  }
  for (auto _ : state) pass.Run();
  if (g_status != 0) state.SkipWithError("DrvText reported a status");

  const double per_cell = text_ns * static_cast<double>(pass.Written()) /
                          static_cast<double>(pass.Cells());
  state.counters["ns_per_dot"] = text_ns;
  state.counters["line_ns_per_dot"] = line_ns;
  state.counters["vs_line"] = text_ns / line_ns;
  state.counters["vs_line_per_cell"] = per_cell / line_ns;
  state.SetItemsProcessed(state.iterations() * pass.Written());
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
