#pragma once
// Map data files read back out: checked as plausible map data, written as
// multi-segment text (see read_gmt_text.h), one segment per header record.
#include <cstdint>
#include <string>

#include "mapdata/map_reader.h"
#include "tools/tlgmake/byte_sink.h"

// What is wrong with a record for a map data file, or "" when nothing is: a
// detail code below 1, a latitude beyond +-90 or a longitude beyond +-180
// degrees.
std::string RecordProblem(const MapRecord& r);

// True when the record has no problem.
inline bool Plausible(const MapRecord& r) {
  return r.code >= 1 && r.lat >= -5400 && r.lat <= 5400 && r.lon >= -10800 && r.lon <= 10800;
}

// Throws the Failure that refuses `name` for its record `number` (from 1).
[[noreturn]] void RefuseRecord(const std::string& name, uint64_t number, const MapRecord& r);

// Throws the Failure for a read error of `r`, if it had one, naming `name`.
void ThrowIfReadFailed(const MapReader& r, const std::string& name);

// Hands every record that `r` delivers, with its number from 1, to
// `each(record, number)`; with `check`, an implausible record throws the
// Failure that refuses `name` first. Throws Failure for a read error.
// Returns the number of records.
template <class Each>
uint64_t ForEachRecord(MapReader& r, const std::string& name, bool check, Each&& each) {
  uint64_t number = 0;
  const unsigned char* data = nullptr;
  while (size_t n = MapNextRecords(r, data)) {
    for (size_t i = 0; i < n; ++i) {
      const MapRecord rec = DecodeMapRecord(data + i * kMapRecordSize);
      ++number;
      if (check && !Plausible(rec)) RefuseRecord(name, number, rec);
      each(rec, number);
    }
  }
  ThrowIfReadFailed(r, name);
  return number;
}

// Starts `r` again at the first record (the file must be seekable).
bool Rewind(MapReader& r);

// Reads the map data file `r` through and throws Failure for its first
// implausible record (numbered from 1), naming `name`. Returns the number of
// records.
uint64_t CheckMapFile(MapReader& r, const std::string& name);

// The text of one record: "> CODE" and "lon lat" for a segment header,
// "lon lat level" for a point (degrees with six decimals, which read back to
// the same minutes); a point before any header is preceded by a bare ">".
// Writes at most kMaxRecordText bytes to `out` and returns how many.
size_t RecordText(const MapRecord& r, bool first, char* out);
inline constexpr size_t kMaxRecordText = 48;

// Writes every record that `r` delivers as text to `out`. With `check`, an
// implausible record throws Failure naming `name` and the record. Throws
// Failure for a read error.
void TlgToText(MapReader& r, const std::string& name, bool check, FdWriter& out);
