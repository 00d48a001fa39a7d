/*
 * Passes map records through ForEachRecord, either just to check them or to turn each into text
 * for an FdWriter. A pass leaves the reader at its end, so Rewind must come between a check and a
 * conversion.
 */
#include "tools/tlgmake/tlg_to_text.h"

#include <unistd.h>

#include <cstring>

#include "tools/tlgmake/degrees.h"
#include "tools/tlgmake/errors.h"

void ThrowIfReadFailed(const MapReader& r, const std::string& name) {
  if (r.error != 0) throw Failure{Shown(name) + ": " + std::strerror(r.error)};
}

// The limits are 90 * 60 = 5400 and 180 * 60 = 10800 minutes, ends included. They must agree with
// Plausible, which decides whether a record is refused, or the message would lack its reason.
std::string RecordProblem(const MapRecord& r) {
  if (r.code < 1) return "detail code " + std::to_string(r.code) + " is below 1";
  if (r.lat < -5400 || r.lat > 5400)
    return "latitude " + std::to_string(r.lat) + " minutes is beyond 90 degrees";
  if (r.lon < -10800 || r.lon > 10800)
    return "longitude " + std::to_string(r.lon) + " minutes is beyond 180 degrees";
  return "";
}

void RefuseRecord(const std::string& name, uint64_t number, const MapRecord& r) {
  throw Failure{Shown(name) + ": record " + std::to_string(number) + ": " + RecordProblem(r) +
                "; not a map data file? (--force converts it anyway)"};
}

bool Rewind(MapReader& r) {
  if (lseek(r.fd, 0, SEEK_SET) != 0) return false;
  // Drops buffered records and the old end or error state, which would otherwise outlast the seek.
  r.have = r.pos = 0;
  r.eof = false;
  r.error = 0;
  return true;
}

uint64_t CheckMapFile(MapReader& r, const std::string& name) {
  return ForEachRecord(r, name, true, [](const MapRecord&, uint64_t) {});
}

size_t RecordText(const MapRecord& r, bool first, char* out) {
  // A header with code 1000 at longitude 90 and latitude -30 minutes gives "> 1000", then
  // "1.500000 -0.500000".
  char* p = out;
  auto put = [&](std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  };
  if (IsSegmentHeader(r)) {
    put("> ");
    put(std::to_string(r.code));
    *p++ = '\n';
  } else if (first) {
    put(">\n");
  }
  p += FormatDegrees(r.lon, p);
  *p++ = ' ';
  p += FormatDegrees(r.lat, p);
  if (!IsSegmentHeader(r)) {
    *p++ = ' ';
    put(std::to_string(r.code));
  }
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}

void TlgToText(MapReader& r, const std::string& name, bool check, FdWriter& out) {
  ForEachRecord(r, name, check, [&](const MapRecord& rec, uint64_t number) {
    char* p = out.Reserve(kMaxRecordText);
    out.Commit(RecordText(rec, number == 1, p));
  });
}
