// Lines deferred to band threads against the same calls drawn at once: the
// whole address space, the BIOS picture and everything a caller sees after
// each call, on every device, in every write mode.
#include <algorithm>
#include <cstring>
#include <random>

#include "driver/bands.h"
#include "driver_fixture.h"

namespace {

struct Op {
  enum Kind { kLine, kPlot, kPlotModes, kMove, kColour, kMode, kStyle, kPattern } kind;
  int16_t a, b;
};

// Long lines in every direction, many starting or ending on the rows where
// bands meet (for any count up to 9) or off the screen, with plots, moves
// and pen changes between them.
std::vector<Op> RandomOps(const Device& d, unsigned seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto coord = [&](int size) -> int16_t {
    switch (pick(6)) {
      case 0: {  // a band edge
        const int bands = 1 + pick(9), k = pick(bands + 1);
        return static_cast<int16_t>(size * k / bands - pick(2));
      }
      case 1:
        return static_cast<int16_t>(pick(2) ? -1 - pick(50) : size + pick(50));
      default:
        return static_cast<int16_t>(pick(size));
    }
  };
  std::vector<Op> ops;
  for (int i = 0; i < count; ++i) {
    const int r = pick(100);
    if (r < 70) {
      ops.push_back({Op::kLine, coord(d.width), coord(d.height)});
    } else if (r < 80) {
      ops.push_back({Op::kPlot, coord(d.width), coord(d.height)});
    } else if (r < 85) {
      ops.push_back({Op::kMove, coord(d.width), coord(d.height)});
    } else if (r < 91) {
      ops.push_back({Op::kColour, static_cast<int16_t>(pick(9)), 0});
    } else if (r < 97) {
      ops.push_back({Op::kMode, static_cast<int16_t>(pick(kWriteModeCount)),
                     static_cast<int16_t>(pick(2))});
    } else if (r < 99) {
      ops.push_back({Op::kStyle, static_cast<int16_t>(rng()), 0});
    } else {
      ops.push_back({Op::kPattern, static_cast<int16_t>(rng()), 0});
    }
  }
  return ops;
}

// What a caller can see after a call.
struct Seen {
  int16_t status;
  uint16_t x, y, style;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> RunOps(const std::vector<Op>& ops, const int16_t& status) {
  std::vector<Seen> seen;
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::kLine: DrvLineTo(op.a, op.b); break;
      case Op::kPlot: DrvPlot(op.a, op.b); break;
      case Op::kPlotModes:
        DrvPlotBetweenModes(op.a & 1 ? kPutStyledDot : kInvertDot, op.a, op.b,
                            op.b & 1 ? kInvertStyledDot : kPutDot);
        break;
      case Op::kMove: DrvMoveTo(op.a, op.b); break;
      case Op::kColour: DrvSetColor(op.a); break;
      case Op::kMode: DrvSetWriteMode(op.a, op.b); break;
      case Op::kStyle: {
        uint16_t old = 0;
        DrvSetLineStyle(static_cast<uint16_t>(op.a), old);
        break;
      }
      case Op::kPattern: {
        uint16_t rows[16];
        for (int i = 0; i < 16; ++i) rows[i] = static_cast<uint16_t>(op.a * (i + 3) ^ (i << 9));
        DrvSetFillPattern(rows);
        break;
      }
    }
    seen.push_back({status, g_drv.CurX, g_drv.CurY, g_drv.LineStyle});
  }
  return seen;
}

// Every device, and the BIOS's adapter layouts too (2 and 1 bits a dot in
// the adapter's banks).
const std::vector<Device>& BandDevices() {
  static const std::vector<Device> kDevices = [] {
    std::vector<Device> d = AllDevices();
    d.push_back({"BiosVideo4", BiosVideo, 4, {3, 0, 320, 200, 1, 1}, 3, 320, 200});
    d.push_back({"BiosVideo6", BiosVideo, 6, {1, 0, 640, 200, 1, 1}, 1, 640, 200});
    return d;
  }();
  return kDevices;
}

class BandsTest : public DriverTest {
 protected:
  void TearDown() override { drv_bands_detail::SetChunkCommands(16384); }

  // The state a later call starts from: the current dot's address too.
  static std::vector<uint16_t> DotState() {
    return {g_drv.CurX, g_drv.CurY, g_drv.DotAddress, g_drv.DotMask, g_drv.LineStyle,
            static_cast<uint16_t>(g_drv.DotPtr - g_drv.Video)};
  }
};

TEST_F(BandsTest, EveryDeviceAndBandCountGivesTheDotsDrawnAtOnce) {
  struct Split {
    int threads, bands;
    size_t chunk;  // commands a chunk holds
  };
  const Split kSplits[] = {{2, 1, 7}, {2, 2, 16384}, {3, 3, 100}, {4, 5, 1},
                           {8, 8, 16384}, {5, 9, 33}, {9, 0, 512}};
  for (const Device& d : BandDevices()) {
    const std::vector<Op> ops = RandomOps(d, 29u + d.height, 1500);
    pc::Reset();
    DrvReset();
    Start(d);
    const std::vector<Seen> want_seen = RunOps(ops, status);
    const std::vector<uint16_t> want_state = DotState();
    const std::vector<uint8_t> want = Snapshot();
    for (const Split& s : kSplits) {
      pc::Reset();
      DrvReset();
      Start(d);
      drv_bands_detail::SetChunkCommands(s.chunk);
      ASSERT_TRUE(DrvBandsBegin(s.threads, s.bands)) << d.name;
      const std::vector<Seen> seen = RunOps(ops, status);
      DrvBandsEnd();
      const std::string what = std::string(d.name) + " threads " + std::to_string(s.threads) +
                               " bands " + std::to_string(s.bands);
      EXPECT_TRUE(seen == want_seen) << what;
      EXPECT_EQ(DotState(), want_state) << what;
      EXPECT_TRUE(Snapshot() == want) << what;
    }
  }
}

// A dot between two write modes in one call, in place of every plot.
TEST_F(BandsTest, DotsBetweenModesGiveTheDotsDrawnAtOnce) {
  for (const Device& d : BandDevices()) {
    std::vector<Op> ops = RandomOps(d, 41u + d.width, 1500);
    for (Op& op : ops) {
      if (op.kind == Op::kPlot) op.kind = Op::kPlotModes;
    }
    pc::Reset();
    DrvReset();
    Start(d);
    const std::vector<Seen> want_seen = RunOps(ops, status);
    const std::vector<uint16_t> want_state = DotState();
    const std::vector<uint8_t> want = Snapshot();
    for (const int threads : {2, 8}) {
      pc::Reset();
      DrvReset();
      Start(d);
      drv_bands_detail::SetChunkCommands(threads == 2 ? 7 : 16384);
      ASSERT_TRUE(DrvBandsBegin(threads)) << d.name;
      const std::vector<Seen> seen = RunOps(ops, status);
      DrvBandsEnd();
      const std::string what = std::string(d.name) + " threads " + std::to_string(threads);
      EXPECT_TRUE(seen == want_seen) << what;
      EXPECT_EQ(DotState(), want_state) << what;
      EXPECT_TRUE(Snapshot() == want) << what;
    }
  }
}

// Runs of lines of a dot and runs of long lines, so that the driver goes
// from deferring to drawing at once and back, mid-line-run, in XOR.
TEST_F(BandsTest, SwitchingBetweenDeferredAndDirectKeepsEveryDot) {
  for (const Device& d : BandDevices()) {
    std::mt19937 rng(7u + d.width);
    std::vector<Op> ops = {{Op::kMode, kInvertDot, 0}};
    int x = 0, y = 0;  // the pen
    for (int run = 0; run < 12; ++run) {
      const bool long_lines = run % 3 == 1;
      for (int i = 0; i < 40; ++i) {
        if (long_lines) {
          x = static_cast<int>(rng() % d.width);
          y = static_cast<int>(rng() % d.height);
        } else {  // a step of a dot from the pen
          x = std::clamp(x + static_cast<int>(rng() % 3) - 1, 0, d.width - 1);
          y = std::clamp(y + static_cast<int>(rng() % 3) - 1, 0, d.height - 1);
        }
        ops.push_back({Op::kLine, static_cast<int16_t>(x), static_cast<int16_t>(y)});
      }
    }
    pc::Reset();
    DrvReset();
    Start(d);
    const std::vector<Seen> want_seen = RunOps(ops, status);
    const std::vector<uint16_t> want_state = DotState();
    const std::vector<uint8_t> want = Snapshot();
    for (size_t window : {1, 8, 30}) {
      pc::Reset();
      DrvReset();
      Start(d);
      drv_bands_detail::SetChunkCommands(window);
      ASSERT_TRUE(DrvBandsBegin(4));
      const std::vector<Seen> seen = RunOps(ops, status);
      DrvBandsEnd();
      EXPECT_TRUE(seen == want_seen) << d.name << " window " << window;
      EXPECT_EQ(DotState(), want_state) << d.name << " window " << window;
      EXPECT_TRUE(Snapshot() == want) << d.name << " window " << window;
    }
  }
}

// A line drawn after the bands end starts from the dot the deferred ones
// left, and text waits for the dots under it.
TEST_F(BandsTest, DrawingAfterTheBandsGoesOnFromTheirLastDot) {
  for (const Device& d : BandDevices()) {
    auto draw = [&](bool bands) {
      pc::Reset();
      DrvReset();
      Start(d);
      DrvSetWriteMode(kInvertDot, 0);
      if (bands) {
        ASSERT_TRUE(DrvBandsBegin(4));
      }
      DrvMoveTo(3, 4);
      DrvLineTo(static_cast<int16_t>(d.width - 9), static_cast<int16_t>(d.height - 2));
      DrvLineTo(17, 5);
      DrvUseBuiltinFont();
      DrvText(1, 0, 3, "abc");
      DrvLineTo(1, static_cast<int16_t>(d.height / 2));
      DrvBandsEnd();
      DrvLineTo(static_cast<int16_t>(d.width / 2), 0);
    };
    draw(false);
    const std::vector<uint8_t> want = Snapshot();
    const std::vector<uint16_t> want_state = DotState();
    draw(true);
    EXPECT_TRUE(Snapshot() == want) << d.name;
    EXPECT_EQ(DotState(), want_state) << d.name;
  }
}

// Runs of lines and of plot-and-line pairs in one call against the same
// calls one by one.
struct Group {
  enum Kind { kLines, kPairs, kOne } kind;
  std::vector<DrvSegment> segs;  // kLines: the targets in `to`
  Op op;                         // kOne
};

// Lines of 0 to 2 dots with now and then a long one, a plot, a pen, write
// mode (XOR and styled ones among them) or line style change between runs
// of every length up to `most`; every run of `exact` lines (none of them
// zero-length) is there too, so that runs end at a chunk's end.
std::vector<Group> RandomGroups(const Device& d, unsigned seed, int count, size_t most,
                                size_t exact) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int x = pick(d.width), y = pick(d.height);
  auto next = [&](bool nonzero) {
    if (pick(20) == 0) {
      x = pick(d.width + 20) - 10;  // off the screen now and then
      y = pick(d.height + 20) - 10;
    } else {
      const int px = std::clamp(x, 0, d.width - 1), py = std::clamp(y, 0, d.height - 1);
      do {
        x = std::clamp(px + pick(5) - 2, 0, d.width - 1);
        y = std::clamp(py + pick(5) - 2, 0, d.height - 1);
      } while (nonzero && x == px && y == py);
    }
    return DrvDot{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  };
  std::vector<Group> groups;
  for (int g = 0; g < count; ++g) {
    const int r = pick(10);
    if (r < 6) {
      const bool pairs = pick(2) != 0;
      const bool whole = pick(4) == 0;
      const size_t n = whole ? exact : 1 + static_cast<size_t>(pick(static_cast<int>(most)));
      Group group{pairs ? Group::kPairs : Group::kLines, {}, {}};
      for (size_t i = 0; i < n; ++i) {
        DrvSegment s{};
        if (pairs) s.from = next(false);
        s.to = next(whole && !pairs);
        group.segs.push_back(s);
      }
      groups.push_back(std::move(group));
    } else if (r == 6) {
      groups.push_back({Group::kOne, {}, {Op::kPlot, static_cast<int16_t>(x), static_cast<int16_t>(y)}});
    } else if (r == 7) {
      groups.push_back({Group::kOne, {}, {Op::kColour, static_cast<int16_t>(pick(9)), 0}});
    } else if (r == 8) {
      const int16_t kModes[] = {kPutDot,        kInvertDot,        kPutStyledDot, kInvertStyledDot,
                                kPutPatternDot, kInvertPatternDot, kFirstReserved};
      groups.push_back({Group::kOne, {}, {Op::kMode, kModes[pick(7)], static_cast<int16_t>(pick(2))}});
    } else {
      groups.push_back({Group::kOne, {}, {Op::kStyle, static_cast<int16_t>(rng()), 0}});
    }
  }
  return groups;
}

// What a caller sees after each group, by single calls or by runs.
std::vector<Seen> RunGroups(const std::vector<Group>& groups, const int16_t& status, bool runs) {
  std::vector<Seen> seen;
  for (const Group& g : groups) {
    if (g.kind == Group::kOne) {
      RunOps({g.op}, status);
    } else if (runs) {
      if (g.kind == Group::kPairs) {
        DrvPlotLinesTo(g.segs.data(), g.segs.size());
      } else {
        std::vector<DrvDot> dots;
        for (const DrvSegment& s : g.segs) dots.push_back(s.to);
        DrvLinesTo(dots.data(), dots.size());
      }
    } else {
      for (const DrvSegment& s : g.segs) {
        if (g.kind == Group::kPairs) DrvPlot(s.from.x, s.from.y);
        DrvLineTo(s.to.x, s.to.y);
      }
    }
    seen.push_back({status, g_drv.CurX, g_drv.CurY, g_drv.LineStyle});
  }
  return seen;
}

// A host that keeps a digest of the screen each time the clock hook has it
// look: runs must show it every dot drawn before the hook's turn.
std::vector<uint64_t> g_looks;
void NoHost() {}
uint64_t Digest(const uint8_t* p, size_t n, uint64_t h) {
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 1099511628211ull;
  }
  return h;
}
void NoHostKeys(bool) {
  const pc::BiosDotStore store = pc::BiosEgaDots(0);
  uint64_t h = Digest(pc::Memory(), pc::kMemSize, 1469598103934665603ull);
  if (store.dots != nullptr) h = Digest(store.dots, size_t{store.width} * store.height, h);
  g_looks.push_back(h);
}
bool NoView() { return false; }
int NoFd() { return -1; }
const pc::HostOps kLookingHost = {NoHost, NoHost, NoHost, NoHostKeys, NoView, NoFd, NoHost};

TEST_F(BandsTest, RunsOfLinesGiveWhatSingleCallsGive) {
  struct Way {
    int threads;  // 0: bands off
    size_t chunk;
  };
  const Way kWays[] = {{0, 16384}, {2, 7}, {3, 3}, {4, 16}, {8, 16384}};
  for (const Device& d : BandDevices()) {
    const std::vector<Group> groups = RandomGroups(d, 53u + d.height, 300, 40, 16);
    pc::Reset();
    DrvReset();
    Start(d);
    const std::vector<Seen> want_seen = RunGroups(groups, status, false);
    const std::vector<uint16_t> want_state = DotState();
    const std::vector<uint8_t> want = Snapshot();
    for (const Way& w : kWays) {
      pc::Reset();
      DrvReset();
      Start(d);
      drv_bands_detail::SetChunkCommands(w.chunk);
      if (w.threads != 0) {
        ASSERT_TRUE(DrvBandsBegin(w.threads)) << d.name;
      }
      const std::vector<Seen> seen = RunGroups(groups, status, true);
      DrvBandsEnd();
      const std::string what = std::string(d.name) + " threads " + std::to_string(w.threads) +
                               " chunk " + std::to_string(w.chunk);
      EXPECT_TRUE(seen == want_seen) << what;
      EXPECT_EQ(DotState(), want_state) << what;
      EXPECT_TRUE(Snapshot() == want) << what;
    }
  }
}

// Runs long enough to cross the clock hook's turn several times: the host
// sees the same screens, whether the dots are drawn at once or in bands.
TEST_F(BandsTest, RunsShowTheHostEveryEarlierDot) {
  // The last device writes through the BIOS's dot service, whose every dot
  // takes a turn of the hook too when drawn at once (a band thread's dots
  // take none), so it is compared drawn at once only.
  const struct {
    Device d;
    bool bands;
  } kCases[] = {{AllDevices()[0], true}, {AllDevices()[1], true}, {BandDevices().back(), false}};
  for (const auto& [d, bands] : kCases) {
    const std::vector<Group> groups = RandomGroups(d, 61u + d.width, 60, 2000, 4096);
    auto looks = [&](bool runs, int threads) {
      pc::Reset();
      DrvReset();
      Start(d);
      g_looks.clear();
      pc::SetHost(&kLookingHost);
      if (threads != 0) {
        EXPECT_TRUE(DrvBandsBegin(threads)) << d.name;
      }
      RunGroups(groups, status, runs);
      DrvBandsEnd();
      pc::SetHost(nullptr);
      return g_looks;
    };
    const std::vector<uint64_t> want = looks(false, 0);
    EXPECT_GT(want.size(), 10u) << d.name;
    EXPECT_EQ(looks(true, 0), want) << d.name;
    if (!bands) continue;
    EXPECT_EQ(looks(true, 4), want) << d.name;
    EXPECT_EQ(looks(false, 4), want) << d.name;
  }
}

TEST_F(BandsTest, BandsRefusedWhereTheyCannotKeepThePicture) {
  EXPECT_FALSE(DrvBandsBegin(4)) << "no device started";
  Start(AllDevices()[1]);
  EXPECT_FALSE(DrvBandsBegin(1)) << "one thread";
  // A dot address out of step with the current dot: the walk would go on
  // from the address, so the lines must be drawn at once.
  g_drv.DotAddress = static_cast<uint16_t>(g_drv.DotAddress + 1);
  EXPECT_FALSE(DrvBandsBegin(4));
  g_drv.ops.Locate();
  ASSERT_TRUE(DrvBandsBegin(4));
  EXPECT_FALSE(DrvBandsBegin(4)) << "already on";
  DrvBandsEnd();
}

}  // namespace
