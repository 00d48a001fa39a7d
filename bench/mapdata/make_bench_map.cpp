// Writes a map data file of N records for timing the text tools: line
// segments of 3 to 100 points, detail codes of all five levels, coordinates
// wandering over the whole range (so that some fields are 6 wide).
//   make-bench-map N FILE
#include <cstdio>
#include <cstdlib>

#include "bench/common/bench_support.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-bench-map RECORDS FILE\n");
    return 2;
  }
  const long long n = std::atoll(argv[1]);
  if (n < 0) {
    std::fprintf(stderr, "make-bench-map: %s: not a number of records\n", argv[1]);
    return 1;
  }
  return bench::WriteMap(argv[2], n, bench::TextToolLines()) ? 0 : 1;
}
