// BOXMAP's record loop, on this thread or with the mapping on several.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "boxmap/boxmap.h"
#include "console/mapfile.h"
#include "driver/bands.h"
#include "graphics/graphics.h"
#include "graphics/grstate.h"
#include "mapdata/map_pass.h"

namespace {

// The record handled just before the current one.
MapRecord g_previous{0, 0, 0};

// True when the record is joined to the one before by a line.
inline bool JoinsPrevious(const MapRecord& current, const MapRecord& previous) {
  const int step = std::abs(int{current.lon} - int{previous.lon});
  return !IsSegmentHeader(current) && step <= kDateLineStep;
}

// The dots of the map's minutes in the pass's window.
GrDotTable g_dots;

// A record as the workers leave it for the drawing thread: its point and
// the point of the record before (whether it is drawn as a line from the
// record before is in its Lines flags).
struct Mapped {
  GrPoint from, p;
};

// A block's items as runs of lines take them: each item's point as a dot
// and its flags, in arrays of their own, so that the drawing thread reads
// a byte an item and hands the dots of a run to the driver where they lie.
struct Lines {
  static constexpr uint8_t kJoins = 1;  // drawn as a line from the record before
  static constexpr uint8_t kSame = 2;   // p's dot is from's
  DrvDot dots[map_pass_detail::kBlockRecords];
  uint8_t flags[map_pass_detail::kBlockRecords];
};

// Maps n records after `prev` into the items the drawing takes, leaving
// out the records whose line or dot would make no driver call after the
// records before them (GrDrawIsIdle, GrPlotIsIdle), but never the first
// record (the pass's first draws from the current point) nor the last
// (which leaves the current point); `lines` gets the items' dots and flags.
// Safe on any thread.
size_t MapRecords(const unsigned char* recs, size_t n, const unsigned char* prev, Mapped* out,
                  Lines* lines) {
  MapRecord previous = DecodeMapRecord(prev);
  GrPoint from = g_dots.Map(previous.lon, previous.lat);
  // What the kept records leave, as far as these records show: nothing is
  // known before the first.
  GrLast left = GrLast::kOther;
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    const MapRecord current = DecodeMapRecord(recs + i * kMapRecordSize);
    const GrPoint p = g_dots.Map(current.lon, current.lat);
    const bool joins = JoinsPrevious(current, previous);
    previous = current;
    const bool idle = joins ? GrDrawIsIdle(from, p, left) : GrPlotIsIdle(p);
    if (idle && i > 0 && i + 1 < n) {
      from = p;
      continue;
    }
    // Field by field: a whole item built first and then copied would be
    // read back wider than it was written.
    Mapped& m = out[k];
    m.from = from;
    m.p = p;
    lines->dots[k] = DrvDot{p.col, p.row};
    lines->flags[k] = static_cast<uint8_t>((joins ? Lines::kJoins : 0) |
                                           (p.col == from.col && p.row == from.row ? Lines::kSame : 0));
    ++k;
    if (i == 0) {
      left = GrLast::kOther;  // the first record's line may start elsewhere
    } else if (!idle) {
      left = joins ? GrDrawLeaves(from, p) : GrLast::kOther;
    }
    from = p;
  }
  return k;
}

// The drawing thread's side: the items in file order into the driver.
struct MapDrawer {
  long long count = 0;
  GrRun run;
  static constexpr size_t kRunLines = 1024;
  std::unique_ptr<DrvSegment[]> lines{new DrvSegment[kRunLines]};

  // With clipping off, items[i] on to the end, reading only `side` (and
  // the last item, for the current point it leaves). The lines that are
  // not idle go to the driver in runs straight from the dots; a line is
  // idle when it ends on the dot it starts from after a line, and every
  // line but the first of a run of them follows one.
  void TakeUnclipped(const Mapped* items, const Lines& side, size_t i, size_t items_n) {
    const uint8_t* const flags = side.flags;
    const DrvDot* const dots = side.dots;
    while (i < items_n) {
      if ((flags[i] & Lines::kJoins) == 0) {
        GrPlotDot(run, dots[i], i + 1 < items_n && (flags[i + 1] & Lines::kJoins) != 0);
        ++i;
        continue;
      }
      size_t start = run.last == GrLast::kLine && (flags[i] & Lines::kSame) != 0 ? i + 1 : i;
      size_t j = i + 1;
      for (; j < items_n && (flags[j] & Lines::kJoins) != 0; ++j) {
        if ((flags[j] & Lines::kSame) == 0) continue;
        if (start < j) GrDrawDots(run, dots + start, j - start);
        start = j + 1;
      }
      if (start < j) GrDrawDots(run, dots + start, j - start);
      i = j;
    }
    GRSTATE.CPX = items[items_n - 1].p.x;
    GRSTATE.CPY = items[items_n - 1].p.y;
  }

  // The lines of items[i], items[i + 1], ... while they join and both
  // their ends are inside (or the buffer is full), as one run: the index
  // of the last item taken.
  size_t TakeInside(const Mapped* items, const Lines& side, size_t i, size_t items_n) {
    const size_t end = std::min(items_n, i + kRunLines);
    size_t m = 0;
    for (; i < end && (side.flags[i] & Lines::kJoins) != 0 && (items[i].from.code | items[i].p.code) == 0;
         ++i) {
      lines[m++] = DrvSegment{{items[i].from.col, items[i].from.row}, {items[i].p.col, items[i].p.row}};
    }
    GrDrawMappedInside(run, lines.get(), m, items[i - 1].p);
    return i - 1;
  }

  void Take(const unsigned char* recs, size_t n, const Mapped* items, size_t items_n,
            const Lines& side) {
    for (size_t i = 0; i < items_n; ++i) {
      const Mapped& m = items[i];
      if ((side.flags[i] & Lines::kJoins) == 0) {
        GrPlotMapped(run, m.p, i + 1 < items_n && (side.flags[i + 1] & Lines::kJoins) != 0);
      } else if (count == 0 && i == 0) {
        // The current point is still the frame's corner.
        run.last = GrLast::kOther;
        GrDrawMapped(run, GrMapPoint(GRSTATE.CPX, GRSTATE.CPY), m.p);
      } else if (!GRSTATE.CLIPON) {
        TakeUnclipped(items, side, i, items_n);
        break;
      } else if ((m.from.code | m.p.code) == 0) {
        i = TakeInside(items, side, i, items_n);
      } else {
        GrDrawMapped(run, m.from, m.p);
      }
    }
    count += static_cast<long long>(n);
    g_previous = DecodeMapRecord(recs + (n - 1) * kMapRecordSize);
  }
};

// The record loop on this thread, in blocks as the threads take them.
long long DrawMapHere(MapReader& reader) {
  constexpr size_t kChunk = 4096;
  const std::unique_ptr<Mapped[]> items(new Mapped[kChunk]);
  const std::unique_ptr<Lines> lines(new Lines);
  MapDrawer drawer;
  unsigned char prev[kMapRecordSize];
  const unsigned char* data = nullptr;
  while (const size_t n = MapNextRecords(reader, data, kChunk)) {
    EncodeMapRecord(g_previous, prev);
    drawer.Take(data, n, items.get(), MapRecords(data, n, prev, items.get(), lines.get()), *lines);
  }
  return drawer.count;
}

// The record loop with the mapping on `workers` threads.
long long DrawMapThreaded(MapReader& reader, int workers) {
  unsigned char first_prev[kMapRecordSize];
  EncodeMapRecord(g_previous, first_prev);
  MapDrawer drawer;
  // The lines' dots on as many threads again, in bands of rows.
  const DrvBandsScope bands(workers + 1);
  MapRunPass<Mapped, Lines>(
      reader, workers, first_prev,
      [](const unsigned char* recs, size_t n, const unsigned char* prev, Mapped* out, Lines* lines) {
        return MapRecords(recs, n, prev, out, lines);
      },
      [&](const unsigned char* recs, size_t n, const Mapped* items, size_t items_n, const Lines* lines) {
        drawer.Take(recs, n, items, items_n, *lines);
      });
  return drawer.count;
}

}  // namespace

long long BoxmapDrawMap(MapReader& reader) {
  g_dots.Fill();
  const int threads = ConMapPassThreads(reader);
  return threads == 1 ? DrawMapHere(reader) : DrawMapThreaded(reader, threads - 1);
}

void BoxmapResetPrevious() { g_previous = MapRecord{0, 0, 0}; }
