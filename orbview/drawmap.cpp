#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "console/console.h"
#include "console/mapfile.h"
#include "driver/bands.h"
#include "graphics/graphics.h"
#include "graphics/mapper.h"
#include "mapdata/map_image.h"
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

// A hidden point (its image in `p` when `placed`) after the items
// out[0..k): it takes the place of a hidden point just before it, whose
// move it makes needless. The new count.
inline size_t PushHidden(Projected* out, size_t k, int16_t lat, int16_t lon, const GrPoint& p,
                         bool placed) {
  if (k > 0 && out[k - 1].kind == Projected::kHidden) --k;
  out[k++] = Projected{p, lat, lon, 0, Projected::kHidden, placed};
  return k;
}

// Record i of n into the items out[0..k): the new count. Without `test`
// the point is known not to be certainly hidden.
template <bool test>
inline size_t ProjectRecord(const GrMapper& mapper, const unsigned char* recs, size_t i, size_t n,
                            Projected* out, size_t k, const MinuteImage* image = nullptr,
                            const GrPoint* mapped = nullptr) {
  const MapRecord rec = DecodeMapRecord(recs + i * kMapRecordSize);
  if (test && MinuteCertainlyHidden(rec.lat, rec.lon)) {
    return PushHidden(out, k, rec.lat, rec.lon, GrPoint{}, false);
  }
  const MinuteImage m = image != nullptr ? *image : ProjectMinutes(rec.lat, rec.lon);
  if (!m.visible) {
    k = PushHidden(out, k, rec.lat, rec.lon, GrPoint{m.u, m.v, 0, 0, 0}, true);
  } else if (IsSegmentHeader(rec)) {
    out[k++] = Projected{mapped != nullptr ? *mapped : mapper.Map(m.u, m.v), 0, 0,
                         GroupColour(CodeGroup(rec)), Projected::kHeader, true};
  } else {
    const GrPoint p = mapped != nullptr ? *mapped : mapper.Map(m.u, m.v);
    // After a point's line the driver's pen is on that point's dot.
    if (i + 1 < n && k > 0 && out[k - 1].kind == Projected::kPoint &&
        GrDrawIsIdle(out[k - 1].p, p, GrLast::kLine)) {
      return k;
    }
    if (k > 0 && out[k - 1].kind == Projected::kHidden) Place(out[k - 1]);
    out[k++] = Projected{p, 0, 0, 0, Projected::kPoint, true};
  }
  return k;
}

// Runs of a map image's records, each with the cap of its points'
// directions, so that a pass tests a run wholly beyond the horizon once
// instead of each of its records. A run ends before a segment header once
// it holds `least` records, and at kMostRecords in any case: short enough
// to follow a long coast in pieces, and few enough (kMostRuns at most) to
// keep the index small beside the map.
struct HiddenRuns final : MapImageIndex {
  static constexpr size_t kMostRecords = 128;
  static constexpr size_t kMostRuns = size_t{1} << 18;  // 7 MiB of runs

  REAL factor = 0;              // the minute factor of the caps
  std::vector<uint32_t> start;  // run j is records start[j] to start[j + 1] - 1
  std::vector<MinuteCap> caps;

  // The run that holds record `i`.
  size_t Find(size_t i) const {
    return static_cast<size_t>(std::upper_bound(start.begin(), start.end(), i) - start.begin()) - 1;
  }
};

// The runs of `image` for the view's minute factor, made the first time;
// nullptr when the memory for them cannot be had.
const HiddenRuns* RunsOf(const MapImage& image) {
  auto* runs = dynamic_cast<HiddenRuns*>(image.index.get());
  if (runs != nullptr && runs->factor == PROJ.minfactor) return runs;
  image.index.reset();
  if (image.records == 0 || image.records > UINT32_MAX) return nullptr;
  try {
    auto made = std::make_unique<HiddenRuns>();
    made->factor = PROJ.minfactor;
    const size_t least = (image.records + HiddenRuns::kMostRuns - 1) / HiddenRuns::kMostRuns;
    const size_t most = std::max(HiddenRuns::kMostRecords, 2 * least);
    made->start.push_back(0);
    size_t begun = 0;
    for (size_t i = 1; i < image.records; ++i) {
      const size_t held = i - begun;
      if (held >= most ||
          (held >= least && IsSegmentHeader(DecodeMapRecord(image.data + i * kMapRecordSize)))) {
        made->start.push_back(static_cast<uint32_t>(i));
        begun = i;
      }
    }
    made->start.push_back(static_cast<uint32_t>(image.records));
    made->start.shrink_to_fit();
    made->caps.resize(made->start.size() - 1);
    for (size_t j = 0; j + 1 < made->start.size(); ++j) {
      made->caps[j] = MinuteCapOf(image.data + size_t{made->start[j]} * kMapRecordSize,
                                  made->start[j + 1] - made->start[j]);
    }
    runs = made.get();
    image.index = std::move(made);
    return runs;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Turns n records into the items the drawing takes, leaving out what it
// would skip or make no driver call for: a hidden point followed by
// another hidden point, and a line to the dot the line before ended on
// (ORBVIEW draws unclipped); never the last record. A point certainly
// beyond the horizon is not projected unless a line may start from it;
// with `runs` (the records being those of its image from record `first`
// on) a run whose cap is certainly beyond it gives its last record's
// hidden item at once, as its records one by one would. Safe on any
// thread.
size_t ProjectRecords(const unsigned char* recs, size_t n, Projected* out,
                      const HiddenRuns* runs = nullptr, size_t first = 0) {
  const GrMapper mapper;
  size_t k = 0;
  if (runs == nullptr) {
    for (size_t i = 0; i < n; ++i) k = ProjectRecord<true>(mapper, recs, i, n, out, k);
  }
  size_t run = runs != nullptr ? runs->Find(first) : 0;
  for (size_t i = 0; runs != nullptr && i < n;) {
    const size_t end = std::min(n, size_t{runs->start[run + 1]} - first);
    switch (MinuteCapSide(runs->caps[run++])) {
      case CapSide::kBeyond: {
        const MapRecord rec = DecodeMapRecord(recs + (end - 1) * kMapRecordSize);
        k = PushHidden(out, k, rec.lat, rec.lon, GrPoint{}, false);
        i = end;
        break;
      }
      case CapSide::kEither:
        for (; i < end; ++i) k = ProjectRecord<true>(mapper, recs, i, n, out, k);
        break;
      case CapSide::kNear:
        // Every record projected and the visible ones mapped, each in one
        // loop first, a piece at a time.
        while (i < end) {
          MinuteImage images[64];
          const size_t piece = std::min<size_t>(end - i, 64);
          GrPoint mapped[64];
          ProjectMinuteRecords(recs + i * kMapRecordSize, piece, images);
          for (size_t j = 0; j < piece; ++j) {
            if (images[j].visible) mapped[j] = mapper.Map(images[j].u, images[j].v);
          }
          for (size_t j = 0; j < piece; ++j, ++i) {
            k = ProjectRecord<false>(mapper, recs, i, n, out, k, &images[j], &mapped[j]);
          }
        }
        break;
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
  int16_t colour = 0;  // the line colour last set, once colour_set
  bool colour_set = false;
  bool any = false;
  MapRecord final_record{};
  GrLineRun line_run;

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
          // The colour set already needs no call when the dot's calls
          // follow: they overwrite the status it would leave.
          if (!colour_set || o.colour != colour || GrPlotIsIdle(o.p)) {
            LINCLR(o.colour);
            colour = o.colour;
            colour_set = true;
          }
          run.last = GrLast::kOther;
          GrPlotMapped(run, o.p, i + 1 < items_n && items[i + 1].kind == Projected::kPoint);
          break;
        case Projected::kPoint:
          if (move.pending) {
            pen = GrMapPoint(move.u, move.v);
            move.Make();
            run.last = GrLast::kOther;
          } else if (!GRSTATE.CLIPON) {
            i = TakeLines(items, i, items_n);
            continue;
          }
          GrDrawMapped(run, pen, o.p);
          break;
      }
      pen = o.p;
    }
    final_record = DecodeMapRecord(recs + (n - 1) * kMapRecordSize);
    any = true;
  }

  // The lines to the points items[i], items[i + 1], ... up to the next
  // item of another kind (or a full run) as one run: the index of the
  // last point taken, the pen on it.
  size_t TakeLines(const Projected* items, size_t i, size_t items_n) {
    const GrPoint start = pen;
    line_run.Begin(run);
    size_t j = i;
    for (; j < items_n && items[j].kind == Projected::kPoint && !line_run.Full(); ++j) {
      line_run.Add(j > i ? items[j - 1].p : start, items[j].p);
    }
    line_run.Draw(run);
    pen = items[j - 1].p;
    return j - 1;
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
  const HiddenRuns* runs = MapFile.image != nullptr ? RunsOf(*MapFile.image) : nullptr;
  const unsigned char* data = nullptr;
  while (const size_t n = MapNextRecords(MapFile, data, kChunk)) {
    const size_t first = runs != nullptr ? static_cast<size_t>(data - MapFile.image->data) / kMapRecordSize : 0;
    drawer.Take(data, n, items.get(), ProjectRecords(data, n, items.get(), runs, first));
  }
  drawer.Finish();
}

// The record loop with the projection and mapping on `workers` threads.
void DrawMapThreaded(int workers) {
  ProjectMinutesBegin();
  const unsigned char none[kMapRecordSize] = {};
  MapDrawer drawer;
  const MapImage* image = MapFile.image;
  const HiddenRuns* runs = image != nullptr ? RunsOf(*image) : nullptr;
  // The lines' dots on as many threads again, in bands of rows.
  const DrvBandsScope bands(workers + 1);
  MapRunPass<Projected>(
      MapFile, workers, none,
      [image, runs](const unsigned char* recs, size_t n, const unsigned char*, Projected* out) {
        // A block of an image is the image's own records.
        if (runs != nullptr) {
          const auto at = reinterpret_cast<uintptr_t>(recs);
          const auto from = reinterpret_cast<uintptr_t>(image->data);
          if (at >= from && at - from < image->records * kMapRecordSize) {
            return ProjectRecords(recs, n, out, runs, (at - from) / kMapRecordSize);
          }
        }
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
