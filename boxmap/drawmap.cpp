// BOXMAP's record loop, on this thread or with the mapping on several.
#include <cstdlib>

#include "boxmap/boxmap.h"
#include "console/mapfile.h"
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

long long DrawMapHere(MapReader& reader) {
  long long count = 0;
  MapRecord current;
  while (MapNext(reader, current)) {
    ++count;
    if (JoinsPrevious(current, g_previous)) {
      DRAW(static_cast<REAL>(current.lon), static_cast<REAL>(current.lat));
    } else {
      PLOT(static_cast<REAL>(current.lon), static_cast<REAL>(current.lat));
    }
    g_previous = current;
  }
  return count;
}

// A record as the workers leave it for the drawing thread: its point and
// the point of the record before.
struct Mapped {
  GrPoint from, p;
  bool joins;  // drawn as a line from the record before
};

// The record loop with the mapping on `workers` threads. The workers leave
// out the records whose line or dot would make no driver call after the
// records before them in the block (GrDrawIsIdle, GrPlotIsIdle), but never
// the block's first record (the pass's first draws from the current point)
// nor its last (which leaves the current point).
long long DrawMapThreaded(MapReader& reader, int workers) {
  long long count = 0;
  unsigned char first_prev[kMapRecordSize];
  EncodeMapRecord(g_previous, first_prev);
  GrLast last = GrLast::kOther;
  MapRunPass<Mapped>(
      reader, workers, first_prev,
      [](const unsigned char* recs, size_t n, const unsigned char* prev, Mapped* out) {
        MapRecord previous = DecodeMapRecord(prev);
        GrPoint from = GrMapPoint(static_cast<REAL>(previous.lon), static_cast<REAL>(previous.lat));
        // What the kept records leave, as far as this block shows: nothing
        // is known before its first record.
        GrLast left = GrLast::kOther;
        size_t k = 0;
        for (size_t i = 0; i < n; ++i) {
          const MapRecord current = DecodeMapRecord(recs + i * kMapRecordSize);
          const Mapped m{from,
                         GrMapPoint(static_cast<REAL>(current.lon), static_cast<REAL>(current.lat)),
                         JoinsPrevious(current, previous)};
          previous = current;
          from = m.p;
          const bool idle = m.joins ? GrDrawIsIdle(m.from, m.p, left) : GrPlotIsIdle(m.p);
          if (idle && i > 0 && i + 1 < n) continue;
          out[k++] = m;
          if (i == 0) {
            left = GrLast::kOther;  // the first record's line may start elsewhere
          } else if (!idle) {
            left = m.joins ? GrDrawLeaves(m.from, m.p) : GrLast::kOther;
          }
        }
        return k;
      },
      [&](const unsigned char* recs, size_t n, const Mapped* items, size_t items_n) {
        for (size_t i = 0; i < items_n; ++i) {
          const Mapped& m = items[i];
          if (!m.joins) {
            last = GrPlotMapped(m.p, last);
          } else if (count == 0 && i == 0) {
            // The current point is still the frame's corner.
            last = GrDrawMapped(GrMapPoint(GRSTATE.CPX, GRSTATE.CPY), m.p, GrLast::kOther);
          } else {
            last = GrDrawMapped(m.from, m.p, last);
          }
        }
        count += static_cast<long long>(n);
        g_previous = DecodeMapRecord(recs + (n - 1) * kMapRecordSize);
      });
  return count;
}

}  // namespace

long long BoxmapDrawMap(MapReader& reader) {
  // Unclipped, nearly every record is a line for the drawing thread to
  // draw, and that takes about as long as the whole loop on one thread.
  const int threads = ConMapPassThreads(reader, GRSTATE.CLIPON);
  return threads == 1 ? DrawMapHere(reader) : DrawMapThreaded(reader, threads - 1);
}

void BoxmapResetPrevious() { g_previous = MapRecord{0, 0, 0}; }
