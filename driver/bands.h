#pragma once
// Lines drawn on several threads in bands of whole screen rows.
//
// While bands are on, DrvLineTo and DrvPlot (and the runs of DrvLinesTo
// and DrvPlotLinesTo, recorded in one loop) keep every part of the driver's
// state a caller can see exactly as drawing at once would (status, current
// dot, pen, line style), but leave their dots to be written later: each is
// recorded as a command (start dot, end dot, the pen and line style it
// starts with) and a chunk of commands is replayed by band threads while
// the drawing thread records the next. Each band thread writes only the
// dots of its rows, with the device's own Locate, steps and dot writers,
// and replays the commands in the order they were made, so every dot
// receives the same writes in the same order as drawn at once, in every
// write mode. Video memory holds the dots of one screen row per byte on
// every device, so bands never share a byte.
//
// Everything that reads or writes the screen otherwise, or changes what the
// replay needs (start, close, text, the fill pattern, a reset, the PC's
// clock hook that shows the screen), first waits for the recorded dots.
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "driver/state.h"

// The most band threads; more are not started.
inline constexpr int kDrvMaxBandThreads = 32;

// Defers the dots of DrvLineTo and DrvPlot to `threads` band threads (2 to
// kDrvMaxBandThreads; the drawing thread also replays while it waits)
// until DrvBandsEnd, while the lines are long enough to gain by it (short
// ones are drawn at once, see bands.cpp). False, and drawing goes on at once, for fewer than 2
// threads, when no device is ready, when the current dot's address is not
// where its position puts it, or when no thread can be started. Not
// nested: a second call while bands are on returns false and changes
// nothing.
// `bands` (1 up, at most the screen's rows) sets how many bands a chunk of
// commands is cut into; 0 leaves it to the driver (one a thread).
bool DrvBandsBegin(int threads, int bands = 0);
// Writes every recorded dot and draws at once from then on.
void DrvBandsEnd();
// Writes every recorded dot; bands stay on. No-op while they are off.
void DrvBandsSync();

// Ends DrvBandsBegin's scope however it is left.
class DrvBandsScope {
 public:
  explicit DrvBandsScope(int threads) : on_(DrvBandsBegin(threads)) {}
  ~DrvBandsScope() {
    if (on_) DrvBandsEnd();
  }
  DrvBandsScope(const DrvBandsScope&) = delete;
  DrvBandsScope& operator=(const DrvBandsScope&) = delete;
  bool on() const { return on_; }

 private:
  bool on_;
};

namespace drv_bands_detail {
// True from DrvBandsBegin to DrvBandsEnd.
extern bool g_armed;
// True while lines are being deferred (bands armed, and lines long enough
// to pay); read by the line and dot entry points.
extern bool g_on;
// The deferred halves of DrvLineTo and DrvPlot, once the entry point has
// clamped the target into (tx, ty) (DrvPlot: into CurX, CurY). DeferLine
// is false when the lines have turned out too short to defer: the recorded
// dots are written and this line is the caller's to draw.
bool DeferLine(uint16_t tx, uint16_t ty);
void DeferPlot();
// Counts the dots of a line drawn at once while bands are armed, to defer
// again once lines grow long.
void Sample(uint16_t dots);
// Called before the PC's clock hook while bands are on: waits for the
// recorded dots when the hook is about to look at the screen.
void BeforeTick();
// Ends the bands and forgets how the last ones ended (DrvReset).
void Forget();

// ---- recording runs of lines (DrvLinesTo, DrvPlotLinesTo) ----------------

// A recorded line from (x0, y0) to (x1, y1), the start not written
// (kLineCommand); the one dot (x0, y0) (kPlotCommand); or the dot (x0, y0)
// and then the line from it (kPlotLineCommand, and kPlotLineStyledCommand
// when the dot takes a bit of the line style). `style` is LineStyle before
// the first dot, `pen` the index of the chunk's pen.
enum : uint8_t {
  kLineCommand = 0,
  kPlotCommand = 1,
  kPlotLineCommand = 2,
  kPlotLineStyledCommand = 3,
};
struct alignas(16) Command {
  uint16_t x0, y0, x1, y1;
  uint16_t style;
  uint8_t pen;
  uint8_t kind;
};
static_assert(sizeof(Command) == 16);

// Stores a command past the cache: its line was last read by the band
// threads on other cores, and an ordinary store would wait for the line
// to come back (about as long as drawing a short line). The mutex that
// publishes the chunk orders these stores after an sfence.
inline void StoreCommand(Command* to, const Command& c) {
#if defined(__SSE2__) && !defined(__SANITIZE_THREAD__)
  uint64_t w[2];
  std::memcpy(w, &c, sizeof w);
  _mm_stream_si64(reinterpret_cast<long long*>(to), static_cast<long long>(w[0]));
  _mm_stream_si64(reinterpret_cast<long long*>(to) + 1, static_cast<long long>(w[1]));
#else
  *to = c;
#endif
}

// Room for `n` commands (at least 1) at `at` in the chunk being filled,
// all with the current pen `pen`.
struct Room {
  Command* at;
  size_t n;
  uint8_t pen;
};
// Counts a run of `lines` lines (drawn at once while lines are not
// deferred, recorded while they are) of `dots` dots in all into the window
// the deferral rule looks at; at the window's end deferring starts or
// stops by the rule. Called between calls, never within one.
void CountRun(int64_t lines, int64_t dots);
// Room at the end of the chunk being filled, handing a full one to the
// bands first.
Room Reserve();
// The first `used` commands of the last Reserve's room hold commands.
void Commit(size_t used);
// True when the current dot writer takes a line style bit a dot.
bool Styled();
// LineStyle rotated left by `by` mod 16.
inline uint16_t Rotate(uint16_t style, unsigned by) {
  by &= 15u;
  return static_cast<uint16_t>((style << by) | (style >> ((16u - by) & 15u)));
}

// The most commands a chunk holds and the lines a window counts (1 up;
// smaller only to test chunks' ends and the switching).
void SetChunkCommands(size_t n);
}  // namespace drv_bands_detail
