#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "console/mapfile.h"
#include "driver/bands.h"
#include "graphics/graphics.h"
#include "mapdata/map_pass.h"
#include "orbview/orbview.h"

namespace {

// Line colour of a segment by its code group.
int16_t GroupColour(int group) {
  if (group == 2) return 2;
  if (group == 4 || group == 7) return 3;
  return 1;
}

// The pen's move to the last hidden point, made only when a line starts
// from it or the pass ends; a header's dot or a later hidden point makes
// it needless.
struct LazyMove {
  bool pending = false;
  REAL u = 0, v = 0;

  void Hide(REAL hu, REAL hv) {
    pending = true;
    u = hu;
    v = hv;
  }
  void Drop() { pending = false; }
  void Make() {
    if (pending) MOVE(u, v);
    pending = false;
  }
};

// A record as the workers leave it for the drawing thread.
struct Projected {
  GrPoint p;       // the image, mapped when visible; a hidden point's when `placed`
  int16_t lat, lon;  // a hidden point's minutes
  int16_t colour;  // a visible header's line colour
  enum : unsigned char { kHidden, kHeader, kPoint } kind;
  bool placed;     // a hidden point's image is in p
};

// A hidden point's image, found only when a line may start from it.
inline void Place(Projected& o) {
  if (o.placed) return;
  const MinuteImage m = ProjectMinutes(o.lat, o.lon);
  o.p = GrPoint{m.u, m.v, 0, 0, 0};
  o.placed = true;
}

// Turns n records into the items the drawing takes, leaving out what it
// would skip or make no driver call for: a hidden point followed by
// another hidden point, and a line to the dot the line before ended on
// (ORBVIEW draws unclipped); never the last record. A point certainly
// beyond the horizon is not projected unless a line may start from it.
// Safe on any thread.
size_t ProjectRecords(const unsigned char* recs, size_t n, Projected* out) {
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    const MapRecord rec = DecodeMapRecord(recs + i * kMapRecordSize);
    if (MinuteCertainlyHidden(rec.lat, rec.lon)) {
      if (k > 0 && out[k - 1].kind == Projected::kHidden) --k;
      out[k++] = Projected{GrPoint{}, rec.lat, rec.lon, 0, Projected::kHidden, false};
      continue;
    }
    const MinuteImage m = ProjectMinutes(rec.lat, rec.lon);
    if (!m.visible) {
      if (k > 0 && out[k - 1].kind == Projected::kHidden) --k;
      out[k++] = Projected{GrPoint{m.u, m.v, 0, 0, 0}, rec.lat, rec.lon, 0, Projected::kHidden,
                           true};
    } else if (IsSegmentHeader(rec)) {
      out[k++] = Projected{GrMapPoint(m.u, m.v), 0, 0, GroupColour(CodeGroup(rec)),
                           Projected::kHeader, true};
    } else {
      const GrPoint p = GrMapPoint(m.u, m.v);
      // After a point's line the driver's pen is on that point's dot.
      if (i + 1 < n && k > 0 && out[k - 1].kind == Projected::kPoint &&
          GrDrawIsIdle(out[k - 1].p, p, GrLast::kLine)) {
        continue;
      }
      if (k > 0 && out[k - 1].kind == Projected::kHidden) Place(out[k - 1]);
      out[k++] = Projected{p, 0, 0, 0, Projected::kPoint, true};
    }
  }
  // The next block may start with a line from the last hidden point.
  if (k > 0 && out[k - 1].kind == Projected::kHidden) Place(out[k - 1]);
  return k;
}

// The drawing thread's side: the items in file order into the driver.
struct MapDrawer {
  LazyMove move;
  GrPoint pen{};
  GrRun run;
  bool any = false;
  MapRecord final_record{};

  void Take(const unsigned char* recs, size_t n, const Projected* items, size_t items_n) {
    for (size_t i = 0; i < items_n; ++i) {
      const Projected& o = items[i];
      switch (o.kind) {
        case Projected::kHidden:
          // Placed whenever a line may follow (a header drops the move).
          move.Hide(o.p.x, o.p.y);
          continue;  // the pen stays where it is for now
        case Projected::kHeader:
          move.Drop();
          LINCLR(o.colour);
          run.last = GrLast::kOther;
          GrPlotMapped(run, o.p);
          break;
        case Projected::kPoint:
          if (move.pending) {
            pen = GrMapPoint(move.u, move.v);
            move.Make();
            run.last = GrLast::kOther;
          }
          GrDrawMapped(run, pen, o.p);
          break;
      }
      pen = o.p;
    }
    final_record = DecodeMapRecord(recs + (n - 1) * kMapRecordSize);
    any = true;
  }

  void Finish() {
    move.Make();
    // PROJ's per-point values as the record loop leaves them.
    if (any) PROJECTMIN(final_record.lat, final_record.lon);
  }
};

// The record loop on this thread, in blocks as the threads take them.
void DrawMapHere() {
  ProjectMinutesBegin();
  constexpr size_t kChunk = 4096;
  const std::unique_ptr<Projected[]> items(new Projected[kChunk]);
  MapDrawer drawer;
  const unsigned char* data = nullptr;
  while (const size_t n = MapNextRecords(MapFile, data, kChunk)) {
    drawer.Take(data, n, items.get(), ProjectRecords(data, n, items.get()));
  }
  drawer.Finish();
}

// The record loop with the projection and mapping on `workers` threads.
void DrawMapThreaded(int workers) {
  ProjectMinutesBegin();
  const unsigned char none[kMapRecordSize] = {};
  MapDrawer drawer;
  // The lines' dots on as many threads again, in bands of rows.
  const DrvBandsScope bands(workers + 1);
  MapRunPass<Projected>(
      MapFile, workers, none,
      [](const unsigned char* recs, size_t n, const unsigned char*, Projected* out) {
        return ProjectRecords(recs, n, out);
      },
      [&](const unsigned char* recs, size_t n, const Projected* items, size_t items_n) {
        drawer.Take(recs, n, items, items_n);
      });
  drawer.Finish();
}

}  // namespace

void DRAWMAP() {
  DrawMapRecords();
  ConWrite("\a");
  ConFlush();
}

void DrawMapRecords() {
  const int threads = ConMapPassThreads(MapFile);
  if (threads == 1) {
    DrawMapHere();
  } else {
    DrawMapThreaded(threads - 1);
  }
  if (MapFile.error != 0) {
    ConMapReadFailed(MapFile, MapFile.error);
  }
}
