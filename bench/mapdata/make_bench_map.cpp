// Writes a map data file of N records for timing the text tools: line
// segments of 2 to 99 points, detail codes of all five levels, coordinates
// wandering over the whole range (so that some fields are 6 wide).
//   make-bench-map N FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mapdata/map_record.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-bench-map RECORDS FILE\n");
    return 2;
  }
  long long n = std::atoll(argv[1]);
  FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr || n < 0) {
    std::perror(argv[2]);
    return 1;
  }
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const int16_t groups[] = {1001, 1002, 2001, 2002, 4001, 7001};
  std::vector<unsigned char> block;
  block.reserve(6 << 16);
  int lat = 0, lon = 0;
  long long left_in_segment = 0;
  for (long long i = 0; i < n; ++i) {
    MapRecord r;
    if (left_in_segment == 0) {
      left_in_segment = 2 + next() % 98;
      lat = static_cast<int>(next() % 10801) - 5400;
      lon = static_cast<int>(next() % 21601) - 10800;
      r.code = groups[next() % 6];
    } else {
      --left_in_segment;
      lat += static_cast<int>(next() % 41) - 20;
      lon += static_cast<int>(next() % 41) - 20;
      lat = lat < -5400 ? -5400 : lat > 5400 ? 5400 : lat;
      lon = lon < -10800 ? -10800 : lon > 10800 ? 10800 : lon;
      r.code = static_cast<int16_t>(1 + next() % 5);
    }
    r.lat = static_cast<int16_t>(lat);
    r.lon = static_cast<int16_t>(lon);
    unsigned char b[kMapRecordSize];
    EncodeMapRecord(r, b);
    block.insert(block.end(), b, b + kMapRecordSize);
    if (block.size() >= (6u << 16)) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  }
  std::fwrite(block.data(), 1, block.size(), f);
  if (std::fclose(f) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
