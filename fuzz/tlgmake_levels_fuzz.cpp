// --levels auto on lines of the fuzzer's making, long enough to be
// simplified in pieces: every point keeps its place and order, gets a level
// from 1 to 5, and the ends (of the line and of every piece) are level 1;
// through the line sink, the records are a subset of the line in order,
// ends kept, at most --max-level.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mapdata/map_record.h"
#include "tools/tlgmake/line_sink.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "tlgmake_levels_fuzz: %s\n", what);
  std::abort();
}

struct Collect : RecordOutput {
  std::vector<MapRecord> records;
  void Put(const MapRecord& r) override { records.push_back(r); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in{data, size};
  const int max_level = 1 + static_cast<int>(in.Take(1) % 5);
  // Points as small steps from the one before (so that lines are long and
  // varied), each step two signed bytes scaled by a shift of the fuzzer's.
  const int shift = static_cast<int>(in.Take(1) % 8);
  std::vector<LinePoint> line;
  long lat = 0, lon = 0;
  while (in.size >= 2 && line.size() < 2500) {
    lat += static_cast<int8_t>(in.Take(1)) * (1L << shift);
    lon += static_cast<int8_t>(in.Take(1)) * (1L << shift);
    if (lat > 5400) lat = 5400;
    if (lat < -5400) lat = -5400;
    if (lon > 10800) lon = 10800;
    if (lon < -10800) lon = -10800;
    line.push_back(LinePoint{static_cast<int16_t>(lat), static_cast<int16_t>(lon), 1});
  }
  if (line.size() < 2) return 0;
  std::vector<LinePoint> levelled = line;
  AutoLevels(levelled);
  if (levelled.size() != line.size()) Fault("points added or lost");
  for (size_t i = 0; i < line.size(); ++i) {
    if (levelled[i].lat != line[i].lat || levelled[i].lon != line[i].lon) Fault("a point moved");
    if (levelled[i].level < 1 || levelled[i].level > 5) Fault("level out of range");
    if (i % (kAutoPiece - 1) == 0 && levelled[i].level != 1) Fault("a piece's end is not level 1");
  }
  if (levelled.back().level != 1) Fault("the last point is not level 1");

  Collect out;
  LineSink sink(LevelOptions{true, max_level}, out);
  sink.Begin(1001);
  for (const LinePoint& p : line) sink.Add(p.lat, p.lon, 1);
  sink.End();
  if (out.records.empty() || out.records.front().code != 1001) Fault("no header");
  size_t j = 0;
  for (size_t k = 1; k < out.records.size(); ++k) {
    const MapRecord& r = out.records[k];
    if (r.code < 1 || (r.code > max_level && k + 1 != out.records.size())) Fault("level above the maximum");
    while (j < line.size() && (line[j].lat != r.lat || line[j].lon != r.lon)) ++j;
    if (j == line.size()) Fault("a record not of the line, or out of order");
  }
  const MapRecord& last = out.records.back();
  if (out.records.size() > 1 && (last.lat != line.back().lat || last.lon != line.back().lon))
    Fault("the line's end is lost");
  return 0;
}
