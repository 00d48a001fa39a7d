// Deferred lines and their replay in bands of rows (see bands.h).
#include "driver/bands.h"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "pc/pc.h"

namespace drv_bands_detail {
bool g_armed = false;
bool g_on = false;
}  // namespace drv_bands_detail

namespace {

using drv_bands_detail::g_on;

using drv_bands_detail::Command;
using drv_bands_detail::kLineCommand;
using drv_bands_detail::kPlotCommand;
using drv_bands_detail::kPlotLineCommand;
using drv_bands_detail::kPlotLineStyledCommand;
using drv_bands_detail::Rotate;
using drv_bands_detail::StoreCommand;

// What a dot writer reads besides the dot: one entry per pen a chunk uses.
struct Pen {
  DotFn writer;
  uint16_t fore, back, flag;
};

inline void StoresDone() {
#if defined(__SSE2__) && !defined(__SANITIZE_THREAD__)
  _mm_sfence();
#endif
}

constexpr size_t kChunkCommands = 16384;
constexpr int kChunkPens = 256;

struct Chunk {
  DriverState state{};  // the device, its memory and the fill pattern
  std::unique_ptr<Command[]> cmds{new Command[kChunkCommands]};
  size_t n = 0;
  Pen pens[kChunkPens]{};
  int pens_n = 0;
  // Under Pool::m: the bands it is cut into, bands handed out, bands replayed.
  int bands = 0, next_band = 0, done = 0;
};

// Step k of a walk of n major and m minor steps (n >= m, n >= 1) has taken
// this many minor steps: the walk starts its error term at -n, adds 2m a
// step and takes the minor step (subtracting 2n) when it is above 0, which
// keeps it in (-2n, 0].
inline int64_t MinorAfter(int64_t k, int64_t n, int64_t m) { return (2 * m * k + n - 1) / (2 * n); }

// The first step after which at least t minor steps are taken (0 < t <= m).
inline int64_t FirstStepWithMinor(int64_t t, int64_t n, int64_t m) {
  const int64_t num = 2 * n * t - n + 1;  // 2m k >= num
  return (num + 2 * m - 1) / (2 * m);
}

// Writes the dots of the chunk's commands whose rows lie in lo..hi.
// The thread's own state is put back after (the drawing thread replays too).
void ReplayBand(const Chunk& c, uint16_t lo, uint16_t hi) {
  const DriverState own = g_drv;
  g_drv = c.state;
  g_drv.InBand = true;
  int pen = -1;
  for (size_t j = 0; j < c.n; ++j) {
    const Command& cmd = c.cmds[j];
    // A plot's command ends where it starts.
    const uint16_t ymin = cmd.y0 < cmd.y1 ? cmd.y0 : cmd.y1;
    const uint16_t ymax = cmd.y0 < cmd.y1 ? cmd.y1 : cmd.y0;
    if (ymax < lo || ymin > hi) continue;
    if (cmd.pen != pen) {
      pen = cmd.pen;
      const Pen& p = c.pens[pen];
      g_drv.ops.CurrentDotWriter = p.writer;
      g_drv.ForeValue = p.fore;
      g_drv.BackValue = p.back;
      g_drv.BackgroundFlag = p.flag;
    }
    uint16_t style = cmd.style;  // before the line's first dot
    if (cmd.kind != kLineCommand) {
      if (cmd.y0 >= lo && cmd.y0 <= hi) {
        g_drv.CurX = cmd.x0;
        g_drv.CurY = cmd.y0;
        g_drv.LineStyle = style;
        g_drv.ops.Locate();
        g_drv.ops.CurrentDotWriter();
      }
      if (cmd.kind == kPlotCommand) continue;
      if (cmd.kind == kPlotLineStyledCommand) style = Rotate(style, 1);
    }
    const int32_t dx = int32_t{cmd.x1} - cmd.x0, dy = int32_t{cmd.y1} - cmd.y0;
    const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const bool across = ax >= ay;
    const int64_t n = across ? ax : ay, m = across ? ay : ax;
    if (n == 0) continue;
    // The rows of the band as counts of steps along y from y0.
    int64_t t_lo, t_hi;
    if (dy >= 0) {
      t_lo = int64_t{lo} - cmd.y0;
      t_hi = int64_t{hi} - cmd.y0;
    } else {
      t_lo = int64_t{cmd.y0} - hi;
      t_hi = int64_t{cmd.y0} - lo;
    }
    // The steps (1..n) whose dots lie in the band.
    int64_t first, last;
    if (across) {
      if (t_lo < 0) t_lo = 0;
      if (t_hi > m) t_hi = m;
      if (t_lo > t_hi) continue;
      first = t_lo == 0 ? 1 : FirstStepWithMinor(t_lo, n, m);
      last = t_hi == m ? n : FirstStepWithMinor(t_hi + 1, n, m) - 1;
    } else {
      first = t_lo < 1 ? 1 : t_lo;
      last = t_hi > n ? n : t_hi;
    }
    if (first > last) continue;
    // Stand on the dot of step first - 1 with the walk's state there.
    const int64_t k = first - 1;
    const int64_t mk = MinorAfter(k, n, m);
    const int64_t ux = across ? k : mk, uy = across ? mk : k;
    g_drv.CurX = static_cast<uint16_t>(dx >= 0 ? cmd.x0 + ux : cmd.x0 - ux);
    g_drv.CurY = static_cast<uint16_t>(dy >= 0 ? cmd.y0 + uy : cmd.y0 - uy);
    g_drv.LineStyle = Rotate(style, static_cast<unsigned>(k & 15));
    g_drv.ops.Locate();
    const DotFn horizontal = dx >= 0 ? g_drv.ops.StepRight : g_drv.ops.StepLeft;
    const DotFn vertical = dy >= 0 ? g_drv.ops.StepUp : g_drv.ops.StepDown;
    const DotFn major = across ? horizontal : vertical;
    const DotFn minor = across ? vertical : horizontal;
    const DotFn write = g_drv.ops.CurrentDotWriter;
    const int32_t two_n = static_cast<int32_t>(2 * n), two_m = static_cast<int32_t>(2 * m);
    int32_t e = static_cast<int32_t>(-n + 2 * m * k - 2 * n * mk);
    for (int64_t i = first; i <= last; ++i) {
      major();
      e += two_m;
      if (e > 0) {
        minor();
        e -= two_n;
      }
      write();
    }
  }
  g_drv = own;
}

// The band threads and the two chunks: the drawing thread fills one while
// the bands replay the other.
struct Pool {
  std::mutex m;
  std::condition_variable to_bands, to_drawer;
  std::vector<std::thread> threads;
  bool quit = false;
  Chunk chunks[2];
  Chunk* last = nullptr;   // the chunk last handed to the bands
  int filling = 0;         // the chunk being recorded
  int bands = 1;           // bands a chunk is replayed in (at most its rows)

  // Rows of band k of `bands` on a screen `height` rows high, bottom up.
  static void BandRows(int k, int bands, uint32_t height, uint16_t& lo, uint16_t& hi) {
    const uint32_t b = static_cast<uint32_t>(bands), kk = static_cast<uint32_t>(k);
    lo = static_cast<uint16_t>(height * kk / b);
    hi = static_cast<uint16_t>(height * (kk + 1) / b - 1);
  }

  Chunk* Last() { return last; }
  static bool Open(const Chunk* c) { return c != nullptr && c->next_band < c->bands; }

  // Replays one band of the last chunk; `lock` is held around it.
  void RunBand(std::unique_lock<std::mutex>& lock) {
    Chunk& c = *Last();
    const int k = c.next_band++;
    uint16_t lo, hi;
    BandRows(k, c.bands, c.state.ops.Height, lo, hi);
    lock.unlock();
    ReplayBand(c, lo, hi);
    lock.lock();
    if (++c.done == c.bands) to_drawer.notify_all();
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      to_bands.wait(lock, [&] { return quit || Open(Last()); });
      if (quit) return;
      RunBand(lock);
    }
  }

  // Replays the rest of the last chunk here and waits for the threads' part.
  void WaitLast(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      Chunk* c = Last();
      if (c == nullptr || c->done == c->bands) return;
      if (Open(c)) {
        RunBand(lock);
      } else {
        to_drawer.wait(lock);
      }
    }
  }

  // Hands the chunk being filled to the bands once the one before is done
  // (helping with it), and starts filling the other.
  void Publish() {
    Chunk& c = chunks[filling];
    if (c.n == 0) return;
    StoresDone();
    {
      std::unique_lock<std::mutex> lock(m);
      WaitLast(lock);
      c.bands = bands;
      c.next_band = 0;
      c.done = 0;
      last = &c;
    }
    to_bands.notify_all();
    filling ^= 1;
    Fresh();
  }

  void Fresh() {
    Chunk& c = chunks[filling];
    c.n = 0;
    c.pens_n = 0;
  }

  void Flush() {
    Publish();
    std::unique_lock<std::mutex> lock(m);
    WaitLast(lock);
  }

  void End() {
    {
      std::lock_guard<std::mutex> lock(m);
      quit = true;
    }
    to_bands.notify_all();
    for (std::thread& t : threads) {
      if (t.joinable()) t.join();
    }
    threads.clear();
    quit = false;
  }
};

Pool* g_pool = nullptr;
size_t g_chunk_commands = kChunkCommands;
bool g_stale = false;  // the current dot's address is not yet where CurX, CurY put it
bool g_at_exit = false;

// Deferring pays only for lines of some length: for lines of a dot or two
// recording and replaying them costs more than the walk. Over each window
// of as many lines as a chunk holds the dots a line are counted, and the
// lines are deferred from a window that averages kStartDots on, drawn at
// once from one below kStopDots.
// A pass starts as the last one ended (the live view's frames are alike).
constexpr int64_t kStartDots = 8, kStopDots = 4;
int64_t g_window_lines = 0, g_window_dots = 0;
bool g_deferring = true;  // how the last bands ended

// The pen of the next command, as an index in the chunk being filled.
inline int PenIndex(Chunk& c) {
  const DotFn w = g_drv.ops.CurrentDotWriter;
  if (c.pens_n > 0) {
    const Pen& p = c.pens[c.pens_n - 1];
    if (p.writer == w && p.fore == g_drv.ForeValue && p.back == g_drv.BackValue &&
        p.flag == g_drv.BackgroundFlag) {
      return c.pens_n - 1;
    }
  }
  if (c.pens_n == kChunkPens) return -1;
  c.pens[c.pens_n] = Pen{w, g_drv.ForeValue, g_drv.BackValue, g_drv.BackgroundFlag};
  return c.pens_n++;
}

// The dot's address as its device's Locate gives it, compared with what the
// state holds; the state is left as it was.
bool AddressInStep() {
  const DriverState before = g_drv;
  g_drv.ops.Locate();
  const bool same = g_drv.DotAddress == before.DotAddress && g_drv.DotMask == before.DotMask &&
                    g_drv.DotSegment == before.DotSegment && g_drv.DotPtr == before.DotPtr;
  g_drv = before;
  return same;
}

void EndAtExit() {
  DrvBandsEnd();
  if (g_pool != nullptr) g_pool->End();
}

}  // namespace

bool DrvBandsBegin(int threads, int bands) {
  if (drv_bands_detail::g_armed || threads < 2 || !g_drv.Started || !g_drv.Ready) return false;
  if (!AddressInStep()) return false;
  if (threads > kDrvMaxBandThreads) threads = kDrvMaxBandThreads;
  try {
    if (g_pool == nullptr) g_pool = new Pool;
    if (!g_at_exit) g_at_exit = std::atexit(EndAtExit) == 0;
    // The drawing thread replays too while it waits.
    while (static_cast<int>(g_pool->threads.size()) < threads - 1) {
      g_pool->threads.emplace_back([] { g_pool->Loop(); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (g_pool == nullptr || g_pool->threads.empty()) return false;
  // The device stays the same until the bands end (DrvStart and DrvClose
  // end them).
  const uint16_t height = g_drv.ops.Height;
  if (height == 0) return false;
  const int have = static_cast<int>(g_pool->threads.size()) + 1;
  if (bands < 1) bands = threads < have ? threads : have;
  if (bands > height) bands = height;
  g_pool->bands = bands;
  g_pool->Fresh();
  g_stale = false;
  g_window_lines = g_window_dots = 0;
  drv_bands_detail::g_armed = true;
  g_on = g_deferring;
  return true;
}

void DrvBandsSync() {
  if (!g_on) return;
  g_pool->Flush();
  if (g_stale) {
    g_drv.ops.Locate();
    g_stale = false;
  }
}

void DrvBandsEnd() {
  if (!drv_bands_detail::g_armed) return;
  DrvBandsSync();
  g_deferring = g_on;
  g_on = false;
  drv_bands_detail::g_armed = false;
}

namespace drv_bands_detail {

// Appends `cmd` with the current pen and line style.
static void Append(Command cmd) {
  const Room room = Reserve();
  cmd.pen = room.pen;
  cmd.style = g_drv.LineStyle;
  StoreCommand(room.at, cmd);
  Commit(1);
}

bool DeferLine(uint16_t tx, uint16_t ty) {
  const int32_t ax = std::abs(int32_t{tx} - g_drv.CurX), ay = std::abs(int32_t{ty} - g_drv.CurY);
  const int32_t dots = ax > ay ? ax : ay;
  if (dots == 0) return true;  // no dot, nothing moves
  if (++g_window_lines > static_cast<int64_t>(g_chunk_commands)) {
    const bool short_lines = g_window_dots < kStopDots * (g_window_lines - 1);
    g_window_lines = 1;
    g_window_dots = 0;
    if (short_lines) {  // the caller draws this line and counts it
      DrvBandsSync();
      g_on = false;
      g_window_lines = 0;
      return false;
    }
  }
  g_window_dots += dots;
  Append(Command{g_drv.CurX, g_drv.CurY, tx, ty, 0, 0, kLineCommand});
  if (Styled()) g_drv.LineStyle = Rotate(g_drv.LineStyle, static_cast<unsigned>(dots & 15));
  g_drv.CurX = tx;
  g_drv.CurY = ty;
  g_stale = true;
  return true;
}

void DeferPlot() {
  Append(Command{g_drv.CurX, g_drv.CurY, g_drv.CurX, g_drv.CurY, 0, 0, kPlotCommand});
  if (Styled()) g_drv.LineStyle = Rotate(g_drv.LineStyle, 1);
  g_stale = true;
}

void Sample(uint16_t dots) {
  if (dots == 0) return;
  g_window_dots += dots;
  if (++g_window_lines < static_cast<int64_t>(g_chunk_commands)) return;
  // Drawn at once until here, so the dot's address is in step.
  g_on = g_window_dots >= kStartDots * g_window_lines;
  g_window_lines = g_window_dots = 0;
}

bool Styled() {
  const DotFn w = g_drv.ops.CurrentDotWriter;
  return w == g_drv.ops.Writers[kPutStyledDot] || w == g_drv.ops.Writers[kInvertStyledDot];
}

void CountRun(int64_t lines, int64_t dots) {
  g_window_lines += lines;
  g_window_dots += dots;
  if (g_window_lines < static_cast<int64_t>(g_chunk_commands)) return;
  if (!g_on) {
    // Drawn at once until here, so the dot's address is in step.
    g_on = g_window_dots >= kStartDots * g_window_lines;
  } else if (g_window_dots < kStopDots * g_window_lines) {
    DrvBandsSync();
    g_on = false;
  }
  g_window_lines = g_window_dots = 0;
}

Room Reserve() {
  Chunk* c = &g_pool->chunks[g_pool->filling];
  if (c->n == 0) c->state = g_drv;
  int pen = PenIndex(*c);
  if (pen < 0 || c->n >= g_chunk_commands) {
    g_pool->Publish();
    c = &g_pool->chunks[g_pool->filling];
    c->state = g_drv;
    pen = PenIndex(*c);
  }
  return Room{&c->cmds[c->n], g_chunk_commands - c->n, static_cast<uint8_t>(pen)};
}

void Commit(size_t used) {
  g_pool->chunks[g_pool->filling].n += used;
  if (used != 0) g_stale = true;
}

void Forget() {
  DrvBandsEnd();
  g_deferring = true;
}

void SetChunkCommands(size_t n) {
  g_chunk_commands = n < 1 ? 1 : n > kChunkCommands ? kChunkCommands : n;
}

void BeforeTick() {
  // The hook has the host look at the screen on the call that brings its
  // count to 0; without a host nothing looks.
  if (pc::detail::tick_countdown.left == 1 && pc::Host() != nullptr) DrvBandsSync();
}

}  // namespace drv_bands_detail
