#include "tools/tlgmake/line_sink.h"

#include <ogr_geometry.h>

#include <string>

#include "tools/tlgmake/progress.h"

#include <algorithm>
#include <memory>

namespace {

// The same place: the same minutes, or the same meridian at 180 degrees
// east and west.
bool SamePlace(const LinePoint& a, const LinePoint& b) {
  return a.lat == b.lat && (a.lon == b.lon || (a.lon == -b.lon && (a.lon == 10800 || a.lon == -10800)));
}

// AutoLevels on line[first, first + n): each point's level lowered to the
// coarsest at which it survives.
void AutoLevelsOfPiece(LinePoint* line, size_t n) {
  OGRLineString ls;
  ls.setNumPoints(static_cast<int>(n), FALSE);
  for (size_t i = 0; i < n; ++i) ls.setPoint(static_cast<int>(i), line[i].lon, line[i].lat);
  for (int level = 4; level >= 1; --level) {
    std::unique_ptr<OGRGeometry> simple(ls.SimplifyPreserveTopology(kAutoTolerance[level - 1]));
    if (!simple || wkbFlatten(simple->getGeometryType()) != wkbLineString) continue;
    const OGRLineString* kept = simple->toLineString();
    // The simplified line keeps a subset of the points, in order.
    size_t i = 0;
    for (int j = 0; j < kept->getNumPoints() && i < n; ++j) {
      const double x = kept->getX(j), y = kept->getY(j);
      while (i < n && (line[i].lon != x || line[i].lat != y)) ++i;
      if (i < n) {
        if (line[i].level > level) line[i].level = static_cast<int16_t>(level);
        ++i;
      }
    }
  }
  line[0].level = 1;
  line[n - 1].level = 1;
}

}  // namespace

void AutoLevels(std::vector<LinePoint>& line) {
  for (LinePoint& p : line) p.level = 5;
  if (line.size() < 2) return;
  // Pieces that share their end points; each costs at most the square of
  // kAutoPiece, so the whole grows with the line's length.
  const size_t pieces = (line.size() - 1 + kAutoPiece - 2) / (kAutoPiece - 1);
  Progress* progress = pieces > 16 ? Progress::Current() : nullptr;
  const std::string what = "levels of a line of " + std::to_string(line.size()) + " points";
  size_t piece = 0;
  for (size_t first = 0; first + 1 < line.size(); first += kAutoPiece - 1) {
    AutoLevelsOfPiece(line.data() + first, std::min(kAutoPiece, line.size() - first));
    if (progress) progress->Show(what, ++piece, pieces);
  }
}

void LineSink::Begin(int code) {
  End();
  open_ = true;
  code_ = code;
}

void LineSink::Emit(const LinePoint& p, bool header) {
  if (!header && SamePlace(p, last_out_)) return;
  out_.Put(MapRecord{static_cast<int16_t>(header ? code_ : p.level), p.lat, p.lon});
  last_out_ = p;
  ++records_;
  if (header) ++lines_;
}

void LineSink::Add(long lat, long lon, int level) {
  if (!open_) Begin(code_);
  const LinePoint p{static_cast<int16_t>(lat), static_cast<int16_t>(lon),
                    static_cast<int16_t>(level)};
  if (count_ > 0 && SamePlace(p, last_in_)) return;
  last_in_ = p;
  if (options_.auto_levels) {
    line_.push_back(p);
    ++count_;
    return;
  }
  if (count_++ == 0) {
    Emit(p, true);
    return;
  }
  // A point left out is written after all if it turns out to be the last.
  pending_ = p.level > options_.max_level;
  if (!pending_) Emit(p, false);
}

void LineSink::End() {
  if (options_.auto_levels && !line_.empty()) {
    AutoLevels(line_);
    Emit(line_.front(), true);
    for (size_t i = 1; i < line_.size(); ++i)
      if (line_[i].level <= options_.max_level || i + 1 == line_.size()) Emit(line_[i], false);
    line_.clear();
  } else if (pending_) {
    Emit(last_in_, false);
  }
  pending_ = false;
  open_ = false;
  count_ = 0;
}
