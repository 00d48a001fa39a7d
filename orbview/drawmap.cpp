#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/mapfile.h"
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

// The record loop on this thread.
void DrawMapHere() {
  LazyMove move;
  MapRecord rec;
  while (MapNext(MapFile, rec)) {
    PROJECTMIN(rec.lat, rec.lon);
    if (PROJ.visible) {
      if (IsSegmentHeader(rec)) {
        move.Drop();
        LINCLR(GroupColour(CodeGroup(rec)));
        PLOT(PROJ.u, PROJ.v);
      } else {
        move.Make();
        DRAW(PROJ.u, PROJ.v);
      }
    } else {
      move.Hide(PROJ.u, PROJ.v);
    }
  }
  move.Make();
}

// A record as the workers leave it for the drawing thread.
struct Projected {
  GrPoint p;       // the image, mapped when visible
  int16_t colour;  // a visible header's line colour
  enum : unsigned char { kHidden, kHeader, kPoint } kind;
};

// The record loop with the projection and mapping on `workers` threads.
// The workers leave out what the drawing would skip or make no driver call
// for: a hidden point followed by another hidden point, and a line to the
// dot the line before ended on (ORBVIEW draws unclipped); never the
// block's last record.
void DrawMapThreaded(int workers) {
  ProjectMinutesBegin();
  const unsigned char none[kMapRecordSize] = {};
  LazyMove move;
  GrPoint pen{};
  GrLast last = GrLast::kOther;
  bool any = false;
  MapRecord final_record{};
  MapRunPass<Projected>(
      MapFile, workers, none,
      [](const unsigned char* recs, size_t n, const unsigned char*, Projected* out) {
        size_t k = 0;
        for (size_t i = 0; i < n; ++i) {
          const MapRecord rec = DecodeMapRecord(recs + i * kMapRecordSize);
          const MinuteImage m = ProjectMinutes(rec.lat, rec.lon);
          if (!m.visible) {
            if (k > 0 && out[k - 1].kind == Projected::kHidden) --k;
            out[k++] = Projected{GrPoint{m.u, m.v, 0, 0, 0}, 0, Projected::kHidden};
          } else if (IsSegmentHeader(rec)) {
            out[k++] = Projected{GrMapPoint(m.u, m.v), GroupColour(CodeGroup(rec)),
                                 Projected::kHeader};
          } else {
            const GrPoint p = GrMapPoint(m.u, m.v);
            // After a point's line the driver's pen is on that point's dot.
            if (i + 1 < n && k > 0 && out[k - 1].kind == Projected::kPoint &&
                GrDrawIsIdle(out[k - 1].p, p, GrLast::kLine)) {
              continue;
            }
            out[k++] = Projected{p, 0, Projected::kPoint};
          }
        }
        return k;
      },
      [&](const unsigned char* recs, size_t n, const Projected* items, size_t items_n) {
        for (size_t i = 0; i < items_n; ++i) {
          const Projected& o = items[i];
          switch (o.kind) {
            case Projected::kHidden:
              move.Hide(o.p.x, o.p.y);
              continue;  // the pen stays where it is for now
            case Projected::kHeader:
              move.Drop();
              LINCLR(o.colour);
              last = GrPlotMapped(o.p, GrLast::kOther);
              break;
            case Projected::kPoint:
              if (move.pending) {
                pen = GrMapPoint(move.u, move.v);
                move.Make();
                last = GrLast::kOther;
              }
              last = GrDrawMapped(pen, o.p, last);
              break;
          }
          pen = o.p;
        }
        final_record = DecodeMapRecord(recs + (n - 1) * kMapRecordSize);
        any = true;
      });
  move.Make();
  // PROJ's per-point values as the record loop leaves them.
  if (any) PROJECTMIN(final_record.lat, final_record.lon);
}

}  // namespace

void DRAWMAP() {
  const int threads = ConMapPassThreads(MapFile);
  if (threads == 1) {
    DrawMapHere();
  } else {
    DrawMapThreaded(threads - 1);
  }
  if (MapFile.error != 0) {
    ConMapReadFailed(MapFile, MapFile.error);
  }
  ConWrite("\a");
  ConFlush();
}
