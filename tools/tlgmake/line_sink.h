#pragma once
// Turns lines, as the readers deliver them, into map data records: the first
// point of each line becomes its segment header, the others point records
// with their level of detail. A point at the place of the one before it in
// the same line is dropped (180 degrees east and west are one place).
// Records go to a RecordOutput as soon as they are known, so memory does not
// grow with the input (only --levels auto holds one line at a time).
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/map_record.h"

// Receives the records in order.
class RecordOutput {
 public:
  virtual ~RecordOutput() = default;
  virtual void Put(const MapRecord& r) = 0;
};

struct LevelOptions {
  bool auto_levels = false;  // levels from simplification (see AutoLevels)
  int max_level = 5;         // points above this level are left out
};

// The tolerances, in minutes of arc, at which --levels auto simplifies each
// line: a point that survives the simplification at kAutoTolerance[L - 1]
// gets level L (the coarsest such L); one that survives none gets level 5.
inline constexpr double kAutoTolerance[4] = {32, 16, 8, 4};

struct LinePoint {
  int16_t lat, lon;  // minutes
  int16_t level;     // 1..5
};

// Lines longer than this are simplified in pieces of this many points, each
// sharing its first point with the last of the piece before: the time then
// grows with the length of the line, not with its square, and the ends of
// the pieces are level 1.
inline constexpr size_t kAutoPiece = 1024;

// Gives each point of `line` the coarsest level 1 to 5 at which it survives
// a topology-preserving simplification of the line (or of its piece) at the
// tolerances of kAutoTolerance; the ends always get level 1.
void AutoLevels(std::vector<LinePoint>& line);

class LineSink {
 public:
  LineSink(LevelOptions options, RecordOutput& out) : options_(options), out_(out) {}

  // Starts a line whose header gets `code` (6..32767); ends the one before.
  void Begin(int code);
  // Adds a point (minutes: lat -5400..5400, lon -10800..10800; level 1..5)
  // to the line in progress, starting one with the last code if none is.
  void Add(long lat, long lon, int level);
  // Ends the line in progress; one without points writes nothing.
  void End();

  uint64_t lines() const { return lines_; }
  uint64_t records() const { return records_; }

 private:
  void Emit(const LinePoint& p, bool header);

  LevelOptions options_;
  RecordOutput& out_;
  bool open_ = false;
  int code_ = 1000;
  size_t count_ = 0;          // points of the line in progress
  LinePoint last_in_{};       // last point taken into the line in progress
  LinePoint last_out_{};      // last record written for it
  bool pending_ = false;      // last_in_ was left out by --max-level so far
  std::vector<LinePoint> line_;  // the whole line, for --levels auto
  uint64_t lines_ = 0, records_ = 0;
};
