// Writes a map data file of N records for timing the text tools: line
// segments of 3 to 100 points, detail codes of all five levels, coordinates
// wandering over the whole range (so that some fields are 6 wide); with a
// seed, the drawing benchmarks' wandering lines instead (segments of 2 to
// 200 points in steps of up to 12 minutes, crossing the date line).
//   make-bench-map N FILE [SEED]
#include <cstdio>
#include <cstdlib>

#include "bench/common/bench_support.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make-bench-map RECORDS FILE [SEED]\n");
    return 2;
  }
  const long long n = std::atoll(argv[1]);
  if (n < 0) {
    std::fprintf(stderr, "make-bench-map: %s: not a number of records\n", argv[1]);
    return 1;
  }
  const bench::MapShape shape =
      argc == 4 ? bench::WanderingLines(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)))
                : bench::TextToolLines();
  return bench::WriteMap(argv[2], n, shape) ? 0 : 1;
}
