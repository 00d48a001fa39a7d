// Lines deferred to band threads against the same calls drawn at once: the
// whole address space, the BIOS picture and everything a caller sees after
// each call, on every device, in every write mode.
#include <algorithm>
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
