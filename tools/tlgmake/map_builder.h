#pragma once
// Collects the records of a map data file as lines arrive: the first point
// of each line becomes its segment header record, the rest point records;
// a point equal to the one before it in the same line is dropped.
#include <string>
#include <vector>

#include "mapdata/map_record.h"

struct MapBuilder {
  std::vector<MapRecord> records;
  bool open = false;       // a line is in progress
  bool has_point = false;  // the line in progress has its header already
  int code = 0;            // header code of the line in progress
  int level = 1;           // detail code of its further points
  MapRecord last{};        // last record written for the line in progress
};

// Starts a new line whose header gets `code` (6..32767) and whose further
// points get `level` (1..5). A line that receives no point writes nothing.
void BeginLine(MapBuilder& b, int code, int level);

// Adds a point, in minutes (lat -5400..5400, lon -10800..10800), to the line
// in progress; dropped when equal to the previous point of that line.
void AddPoint(MapBuilder& b, long lat, long lon);

// The records as the 6-byte stored form, in order.
std::string EncodeRecords(const std::vector<MapRecord>& records);

// A problem with an input: the file, its line (0 when none applies) and what
// is wrong.
struct InputError {
  std::string file;
  long line;
  std::string message;
};

// Settings that apply to one input.
struct InputSpec {
  std::string name;  // as given; "-" is standard input
  int code = 1000;   // header code of its lines unless a line names its own
  int level = 1;     // detail code of its points
};
