/*
 * Builds records in memory: BeginLine only sets state, and the first AddPoint after it writes the
 * header, so a line without points leaves no record.
 */
#include "tools/tlgmake/map_builder.h"

#include <cstdint>

void BeginLine(MapBuilder& b, int code, int level) {
  b.open = true;
  b.has_point = false;
  b.code = code;
  b.level = level;
}

void AddPoint(MapBuilder& b, long lat, long lon) {
  if (!b.open) BeginLine(b, b.code, b.level);
  MapRecord r{static_cast<int16_t>(b.has_point ? b.level : b.code), static_cast<int16_t>(lat),
              static_cast<int16_t>(lon)};
  // Only the position is compared, so a repeat is dropped whatever its level.
  if (b.has_point && r.lat == b.last.lat && r.lon == b.last.lon) return;
  b.records.push_back(r);
  b.last = r;
  b.has_point = true;
}

std::string EncodeRecords(const std::vector<MapRecord>& records) {
  std::string out(records.size() * kMapRecordSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  for (const MapRecord& r : records) {
    EncodeMapRecord(r, p);
    p += kMapRecordSize;
  }
  return out;
}
