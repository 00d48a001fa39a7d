// DrvLineTo and the line generator: an integer error-term walk from the
// current dot to the target through the device's step routines and the
// current dot writer. The starting dot is not written; every later dot is
// written once, the target included.
#include <algorithm>
#include <cstdlib>

#include "driver/bands.h"
#include "driver/clamp.h"
#include "pc/pc.h"

namespace {

// a major steps, b minor ones (a >= b). After k major steps the ideal minor
// offset is k*b/a; e + a holds 2a times its distance past the last minor
// step, so e > 0 means more than half a dot: take the minor step (an exact
// half stays, rounding back toward the start). Starting e at -a instead of 0
// keeps the test against a constant.
void Walk(DotFn major, DotFn minor, uint16_t a, uint16_t b) {
  const DotFn write = g_drv.ops.CurrentDotWriter;
  const int32_t two_a = 2 * static_cast<int32_t>(a);
  const int32_t two_b = 2 * static_cast<int32_t>(b);
  int32_t e = -static_cast<int32_t>(a);
  for (uint16_t i = a; i != 0; --i) {
    major();
    e += two_b;
    if (e > 0) {
      minor();
      e -= two_a;
    }
    write();
  }
}

// The walk from the current dot to (tx, ty), already clamped.
inline void WalkTo(uint16_t tx, uint16_t ty) {
  const int16_t dx = static_cast<int16_t>(tx - g_drv.CurX);
  const int16_t dy = static_cast<int16_t>(ty - g_drv.CurY);
  const DotFn horizontal = dx >= 0 ? g_drv.ops.StepRight : g_drv.ops.StepLeft;
  const DotFn vertical = dy >= 0 ? g_drv.ops.StepUp : g_drv.ops.StepDown;
  const uint16_t a = static_cast<uint16_t>(std::abs(static_cast<int32_t>(dx)));
  const uint16_t b = static_cast<uint16_t>(std::abs(static_cast<int32_t>(dy)));
  if (a >= b) {
    Walk(horizontal, vertical, a, b);
  } else {
    Walk(vertical, horizontal, b, a);
  }
}

// The walk of a short line to (tx, ty) by position: each dot is located
// afresh, which puts the address where the steps would once it is in step
// (AddressInStep), with no call chosen by the line's direction (for lines
// of a dot or two in every direction those calls are mostly mispredicted).
inline void LocatedWalkTo(uint16_t tx, uint16_t ty, DotFn locate, DotFn write) {
  int32_t x = g_drv.CurX, y = g_drv.CurY;
  const int32_t dx = int32_t{tx} - x, dy = int32_t{ty} - y;
  const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  // The same walk as Walk's, on the coordinates themselves.
  auto walk = [&](int32_t& major, int32_t& minor, int32_t major_step, int32_t minor_step, int32_t a,
                  int32_t b) {
    int32_t e = -a;
    for (int32_t i = a; i != 0; --i) {
      major += major_step;
      e += 2 * b;
      if (e > 0) {
        minor += minor_step;
        e -= 2 * a;
      }
      g_drv.CurX = static_cast<uint16_t>(x);
      g_drv.CurY = static_cast<uint16_t>(y);
      locate();
      write();
    }
  };
  if (ax >= ay) {
    walk(x, y, sx, sy, ax, ay);
  } else {
    walk(y, x, sy, sx, ay, ax);
  }
}

// Lines of at most this many dots are walked by position.
constexpr int32_t kLocatedDots = 2;

// True when the current dot's address is where the device's Locate puts
// it; the address is left as it was.
bool AddressInStep() {
  const uint16_t address = g_drv.DotAddress, segment = g_drv.DotSegment;
  const uint8_t mask = g_drv.DotMask;
  uint8_t* const ptr = g_drv.DotPtr;
  g_drv.ops.Locate();
  const bool same = g_drv.DotAddress == address && g_drv.DotSegment == segment &&
                    g_drv.DotMask == mask && g_drv.DotPtr == ptr;
  g_drv.DotAddress = address;
  g_drv.DotSegment = segment;
  g_drv.DotMask = mask;
  g_drv.DotPtr = ptr;
  return same;
}

// A line of a run drawn at once: by position when it is short and the
// address is in step (`located`), by the steps otherwise.
inline void RunWalkTo(uint16_t tx, uint16_t ty, bool located, DotFn locate, DotFn write) {
  const uint32_t ax = static_cast<uint32_t>(std::abs(int32_t{tx} - g_drv.CurX));
  const uint32_t ay = static_cast<uint32_t>(std::abs(int32_t{ty} - g_drv.CurY));
  if (located && (ax | ay) == 1) {
    // A line of one dot: its only dot is the target.
    g_drv.CurX = tx;
    g_drv.CurY = ty;
    locate();
    write();
  } else if (located && ax <= kLocatedDots && ay <= kLocatedDots) {
    LocatedWalkTo(tx, ty, locate, write);
  } else {
    WalkTo(tx, ty);
  }
}

// The status a line's or plot's clamping leaves after DrvBegin's kDone.
inline int16_t ClampStatus(int16_t x, int16_t y, int16_t x_status, int16_t y_status, uint16_t& tx,
                           uint16_t& ty) {
  int16_t status = kDone;
  if (ClampCoordinate(x, g_drv.ops.Width, tx)) status = x_status;
  if (ClampCoordinate(y, g_drv.ops.Height, ty)) status = y_status;
  return status;
}

// The lines of a run and their dots, for the bands' rule (lines without a
// dot are not counted).
struct RunCount {
  int64_t lines = 0, dots = 0;
  void Add(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
    const int32_t ax = std::abs(int32_t{x1} - x0), ay = std::abs(int32_t{y1} - y0);
    const int32_t steps = ax > ay ? ax : ay;
    lines += steps != 0;
    dots += steps;
  }
};

// The current dot writer's run writer (DeviceOps::LocatedRuns), or null
// when the device has none.
DotRunFn LocatedRun() {
  for (size_t mode = 0; mode < g_drv.ops.Writers.size(); ++mode) {
    if (g_drv.ops.Writers[mode] == g_drv.ops.CurrentDotWriter) return g_drv.ops.LocatedRuns[mode];
  }
  return nullptr;
}

// n line calls drawn at once, the driver known to be ready: the status of
// the last. Each takes its turn of the clock hook before its dots, as the
// single calls do (the dots' writers may take theirs too).
int16_t DrawRun(const DrvDot* dots, size_t n, RunCount& count) {
  int16_t status = kDone;
  uint16_t tx, ty;
  const bool located = AddressInStep();
  const DotFn locate = g_drv.ops.Locate, write = g_drv.ops.CurrentDotWriter;
  const DotRunFn run = located ? LocatedRun() : nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (run != nullptr) {
      // The one-dot lines from here in one call.
      const size_t k = run(dots + i, n - i);
      if (k != 0) {
        count.lines += static_cast<int64_t>(k);
        count.dots += static_cast<int64_t>(k);
        status = kDone;
        i += k;
        if (i == n) break;
      }
    }
    pc::Tick();
    status = ClampStatus(dots[i].x, dots[i].y, kLineXClamped, kLineYClamped, tx, ty);
    count.Add(g_drv.CurX, g_drv.CurY, tx, ty);
    RunWalkTo(tx, ty, located, locate, write);
  }
  return status;
}

// The same for plot and line pairs.
int16_t DrawRun(const DrvSegment* segs, size_t n, RunCount& count) {
  int16_t status = kDone;
  uint16_t fx = 0, fy = 0, tx = 0, ty = 0;
  const DotFn locate = g_drv.ops.Locate, write = g_drv.ops.CurrentDotWriter;
  // Each plot locates its dot, so the address is in step after the first.
  bool located = false;
  for (size_t i = 0; i < n; ++i) {
    pc::Tick();
    // The plot's status is the line's to overwrite.
    ClampStatus(segs[i].from.x, segs[i].from.y, kPlotXClamped, kPlotYClamped, fx, fy);
    g_drv.CurX = fx;
    g_drv.CurY = fy;
    locate();
    write();
    pc::Tick();
    status = ClampStatus(segs[i].to.x, segs[i].to.y, kLineXClamped, kLineYClamped, tx, ty);
    count.Add(fx, fy, tx, ty);
    located = true;
    RunWalkTo(tx, ty, located, locate, write);
  }
  return status;
}

// n line calls recorded for the bands, none of them the one that runs the
// clock hook: the status of the last.
int16_t RecordRun(const DrvDot* dots, size_t n, RunCount& count) {
  int16_t status = kDone;
  uint16_t tx, ty;
  const bool styled = drv_bands_detail::Styled();
  for (size_t i = 0; i < n;) {
    const drv_bands_detail::Room room = drv_bands_detail::Reserve();
    size_t used = 0;
    uint16_t x = g_drv.CurX, y = g_drv.CurY, style = g_drv.LineStyle;
    for (; i < n && used < room.n; ++i) {
      status = ClampStatus(dots[i].x, dots[i].y, kLineXClamped, kLineYClamped, tx, ty);
      const int32_t ax = std::abs(int32_t{tx} - x), ay = std::abs(int32_t{ty} - y);
      const int32_t steps = ax > ay ? ax : ay;
      if (steps == 0) continue;  // no dot, nothing moves
      ++count.lines;
      count.dots += steps;
      drv_bands_detail::StoreCommand(
          room.at + used++,
          drv_bands_detail::Command{x, y, tx, ty, style, room.pen, drv_bands_detail::kLineCommand});
      if (styled) style = drv_bands_detail::Rotate(style, static_cast<unsigned>(steps));
      x = tx;
      y = ty;
    }
    g_drv.CurX = x;
    g_drv.CurY = y;
    g_drv.LineStyle = style;
    drv_bands_detail::Commit(used);
  }
  return status;
}

// The same for plot and line pairs.
int16_t RecordRun(const DrvSegment* segs, size_t n, RunCount& count) {
  int16_t status = kDone;
  uint16_t fx = 0, fy = 0, tx = 0, ty = 0;
  const bool styled = drv_bands_detail::Styled();
  for (size_t i = 0; i < n;) {
    const drv_bands_detail::Room room = drv_bands_detail::Reserve();
    size_t used = 0;
    uint16_t style = g_drv.LineStyle;
    for (; i < n && used < room.n; ++i) {
      ClampStatus(segs[i].from.x, segs[i].from.y, kPlotXClamped, kPlotYClamped, fx, fy);
      status = ClampStatus(segs[i].to.x, segs[i].to.y, kLineXClamped, kLineYClamped, tx, ty);
      const int32_t ax = std::abs(int32_t{tx} - fx), ay = std::abs(int32_t{ty} - fy);
      const int32_t steps = ax > ay ? ax : ay;
      count.lines += steps != 0;
      count.dots += steps;
      const uint8_t kind = steps == 0 ? drv_bands_detail::kPlotCommand
                           : styled   ? drv_bands_detail::kPlotLineStyledCommand
                                      : drv_bands_detail::kPlotLineCommand;
      drv_bands_detail::StoreCommand(room.at + used++,
                                     drv_bands_detail::Command{fx, fy, tx, ty, style, room.pen, kind});
      if (styled) style = drv_bands_detail::Rotate(style, static_cast<unsigned>(steps + 1));
    }
    if (used != 0) {
      g_drv.CurX = tx;
      g_drv.CurY = ty;
    }
    g_drv.LineStyle = style;
    drv_bands_detail::Commit(used);
  }
  return status;
}

// The driver calls an item of a run stands for, and those calls made one
// by one.
constexpr uint32_t CallsOf(const DrvDot*) { return 1; }
constexpr uint32_t CallsOf(const DrvSegment*) { return 2; }
void SingleCalls(const DrvDot& d) { DrvLineTo(d.x, d.y); }
void SingleCalls(const DrvSegment& s) {
  DrvPlot(s.from.x, s.from.y);
  DrvLineTo(s.to.x, s.to.y);
}

// DrvLinesTo and DrvPlotLinesTo.
template <class Item>
void RunOfCalls(const Item* items, size_t n) {
  constexpr uint32_t per = CallsOf(static_cast<const Item*>(nullptr));
  if (n == 0) return;
  if (!drv_bands_detail::g_on) {
    if (DrvBegin()) {
      RunCount count;
      g_drv.LastStatus = DrawRun(items, n, count);
      if (drv_bands_detail::g_armed) drv_bands_detail::CountRun(count.lines, count.dots);
    } else {
      for (size_t i = 0; i < per * n; ++i) pc::Tick();
    }
    DrvEnd();
    return;
  }
  // Recorded in stretches that leave out the call that runs the clock hook:
  // that item goes as single calls, so that the recorded dots are written
  // before the hook looks at the screen.
  while (n != 0) {
    const size_t k = std::min<size_t>(n, (pc::detail::tick_countdown.left - 1) / per);
    if (k == 0) {
      SingleCalls(*items);
      ++items;
      --n;
      continue;
    }
    pc::detail::tick_countdown.left -= static_cast<uint32_t>(per * k);
    RunCount count;
    g_drv.LastStatus = DrvBegin() ? RecordRun(items, k, count) : int16_t{kNotStarted};
    DrvEnd();
    items += k;
    n -= k;
    drv_bands_detail::CountRun(count.lines, count.dots);
    if (!drv_bands_detail::g_on) {
      RunOfCalls(items, n);
      return;
    }
  }
}

}  // namespace

void DrvLinesTo(const DrvDot* dots, size_t n) { RunOfCalls(dots, n); }

void DrvPlotLinesTo(const DrvSegment* segs, size_t n) { RunOfCalls(segs, n); }

void DrvLineTo(int16_t x, int16_t y) {
  if (drv_bands_detail::g_on) drv_bands_detail::BeforeTick();
  pc::Tick();  // lets the screen's view catch up now and then
  if (DrvBegin()) {
    uint16_t tx, ty;
    ClampDot(x, y, kLineXClamped, kLineYClamped, tx, ty);
    if (drv_bands_detail::g_on && drv_bands_detail::DeferLine(tx, ty)) {
      DrvEnd();
      return;
    }
    if (drv_bands_detail::g_armed) {
      const int32_t a = std::abs(int32_t{tx} - g_drv.CurX), b = std::abs(int32_t{ty} - g_drv.CurY);
      drv_bands_detail::Sample(static_cast<uint16_t>(a >= b ? a : b));
    }
    WalkTo(tx, ty);
  }
  DrvEnd();
}
