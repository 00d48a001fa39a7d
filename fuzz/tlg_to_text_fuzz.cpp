// tlg_to_text on map data of the fuzzer's making: it must refuse exactly
// the implausible records, write at most kMaxRecordText bytes a record, and
// its text must read back (through tlgmake's own text reader) to the same
// records, less the points that repeat the place before them, which that
// reader drops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mapdata/map_reader.h"
#include "mapdata/map_record.h"
#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/line_sink.h"
#include "tools/tlgmake/read_gmt_text.h"
#include "tools/tlgmake/tlg_to_text.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "tlg_to_text_fuzz: %s\n", what);
  std::abort();
}

struct Collect : RecordOutput {
  std::vector<MapRecord> records;
  void Put(const MapRecord& r) override { records.push_back(r); }
};

bool SamePlace(const MapRecord& a, const MapRecord& b) {
  return a.lat == b.lat && (a.lon == b.lon || (a.lon == -b.lon && (a.lon == 10800 || a.lon == -10800)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<MapRecord> records;
  bool plausible = true;
  for (size_t i = 0; i + kMapRecordSize <= size; i += kMapRecordSize) {
    records.push_back(DecodeMapRecord(data + i));
    plausible = plausible && Plausible(records.back());
    if (Plausible(records.back()) != RecordProblem(records.back()).empty())
      Fault("Plausible and RecordProblem disagree");
  }
  std::string text;
  for (size_t i = 0; i < records.size(); ++i) {
    char buf[kMaxRecordText + 16];
    const size_t n = RecordText(records[i], i == 0, buf);
    if (n > kMaxRecordText) Fault("a record's text is too long");
    text.append(buf, n);
  }
  if (!plausible || records.empty() || !IsSegmentHeader(records.front())) return 0;
  // Only maps that begin with a header read back whole; their codes and
  // levels are what the text says.
  std::vector<MapRecord> expected;
  for (const MapRecord& r : records) {
    if (!IsSegmentHeader(r) && r.code > 5) return 0;
    if (!IsSegmentHeader(r) && !expected.empty() && SamePlace(r, expected.back())) continue;
    expected.push_back(r);
  }
  Collect out;
  LineSink sink(LevelOptions{}, out);
  try {
    TextReader reader(TextSettings{"t.txt", 1000, 1}, sink);
    reader.Feed(text);
    reader.Finish();
  } catch (const Failure& f) {
    std::fprintf(stderr, "%s\n", f.message.c_str());
    Fault("the text of a plausible map is refused");
  }
  if (out.records.size() != expected.size()) Fault("a different number of records read back");
  for (size_t i = 0; i < expected.size(); ++i) {
    const MapRecord& a = expected[i];
    const MapRecord& b = out.records[i];
    if (a.code != b.code || a.lat != b.lat || a.lon != b.lon) Fault("a record reads back changed");
  }
  return 0;
}
