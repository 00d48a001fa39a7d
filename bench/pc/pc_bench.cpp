// The emulated PC's hot paths against plain loops measured in the same run:
// a BIOS dot write against a store into a byte array, and the monitor's
// picture against a plain palette lookup over a byte-per-dot array.
// Printed at the end as ratios (1.0 = as fast as the plain loop).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

// Times two kinds of work on a screen of dots, single-dot XOR writes and whole-picture conversion
// to RGB, each on the emulated PC and on a plain array. The emulated PC is state shared by its
// benchmarks, so these reset it and set a mode before the timed loop starts. Every benchmark
// counts one dot as one item, which makes times comparable between pictures of different sizes.
// RatioReporter stores the time per dot under the benchmark's name as results arrive, then divides
// pairs of them once all runs are over.
constexpr int kWidth = 640, kHeight = 350;

// A diagonal walk over the screen, so successive dots are not neighbours.
template <typename Put>
void WalkDots(benchmark::State& state, Put put) {
  uint16_t x = 0, y = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4096; ++i) {
      put(x, y);
      // One subtraction is enough to wrap, as the step is smaller than the width: 637 + 7 = 644
      // becomes 4.
      x = static_cast<uint16_t>(x + 7 >= kWidth ? x + 7 - kWidth : x + 7);
      y = static_cast<uint16_t>(y + 3 >= kHeight ? y + 3 - kHeight : y + 3);
    }
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}

void PlainDotStore(benchmark::State& state) {
  // Static, so that the lambda can use it without a capture.
  static std::vector<uint8_t> dots(kWidth * kHeight);
  WalkDots(state, [](uint16_t x, uint16_t y) {
    if (x >= kWidth || y >= kHeight) return;
    uint8_t& d = dots[size_t(y) * kWidth + x];
    // Bit 7 of a BIOS dot colour asks for XOR; here the mask drops it, so a dot goes from 0 to 5
    // and back to 0.
    d = static_cast<uint8_t>((d ^ 0x85) & 0x0F);
  });
  benchmark::DoNotOptimize(dots.data());
}

void BiosWriteDotMode16(benchmark::State& state) {
  pc::Reset();
  pc::BiosSetMode(0x10);
  WalkDots(state, [](uint16_t x, uint16_t y) { pc::BiosWriteDot(0x85, 0, x, y); });
}

void BiosWriteDotMode4(benchmark::State& state) {
  pc::Reset();
  pc::BiosSetMode(0x04);
  // Mode 4 has 320 x 200 dots, so the walk is folded into it: x 639 becomes 319, y 349 becomes
  // 149.
  WalkDots(state, [](uint16_t x, uint16_t y) { pc::BiosWriteDot(0x83, 0, x >> 1, y % 200); });
}

void PlainConvert(benchmark::State& state) {
  std::vector<uint8_t> dots(kWidth * kHeight, 5);
  std::vector<uint8_t> rgb(dots.size() * 3);
  for (auto _ : state) {
    uint8_t* p = rgb.data();
    for (uint8_t d : dots) {
      const uint32_t c = pc::kRgbi[d & 15];
      p[0] = uint8_t(c >> 16);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
      p += 3;
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(dots.size()));
}

void Picture(benchmark::State& state, void (*setup)()) {
  pc::Reset();
  setup();
  pc::Picture p;
  // An untimed first conversion, so that the loop measures only repeated ones into the same
  // picture.
  pc::MonitorPicture(p);
  for (auto _ : state) {
    pc::MonitorPicture(p);
    benchmark::DoNotOptimize(p.rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(p.width) * p.height);
}

void Mode16() { pc::BiosSetMode(0x10); }
void Cga320() { pc::Out(pc::kModeControl, 0x0A); }
void Ids440() {
  pc::Out(pc::kModeControl, 0x2B);
  pc::Out(pc::kIdsControl, 0x16);
}
void Z100() {
  // The index write selects the CRTC register that the data write then fills, so it has to come
  // first.
  pc::Out(pc::kZ100CrtcIndex, 8);
  pc::Out(pc::kZ100CrtcData, 3);
  pc::Out(pc::kZ100VideoControl, 0x78);
}

// Collects the time per item of each run and prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      // Runs without a usable rate are left out, which also avoids dividing by zero. A rate of 500
      // million dots a second is stored as 2 ns.
      if (it != r.counters.end() && it->second.value > 0)
        ns_per_item_[r.benchmark_name()] = 1e9 / it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (time per dot, against the plain loop of the same run):\n");
    Ratio("BiosWriteDotMode16", "PlainDotStore");
    Ratio("BiosWriteDotMode4", "PlainDotStore");
    // These names must match the registered ones exactly: BENCHMARK_CAPTURE joins function and
    // case name with a slash.
    for (const char* p : {"Picture/mode16", "Picture/cga320", "Picture/ids440", "Picture/z100"})
      Ratio(p, "PlainConvert");
  }

 private:
  void Ratio(const std::string& name, const std::string& reference) {
    auto a = ns_per_item_.find(name), b = ns_per_item_.find(reference);
    // A benchmark left out by a filter has no entry, and its ratio is then not printed.
    if (a == ns_per_item_.end() || b == ns_per_item_.end()) return;
    std::printf("  %-20s %6.2f x %s\n", name.c_str(), a->second / b->second, reference.c_str());
  }
  std::map<std::string, double> ns_per_item_;
};

}  // namespace

BENCHMARK(PlainDotStore);
BENCHMARK(BiosWriteDotMode16);
BENCHMARK(BiosWriteDotMode4);
BENCHMARK(PlainConvert);
BENCHMARK_CAPTURE(Picture, mode16, Mode16);
BENCHMARK_CAPTURE(Picture, cga320, Cga320);
BENCHMARK_CAPTURE(Picture, ids440, Ids440);
BENCHMARK_CAPTURE(Picture, z100, Z100);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
