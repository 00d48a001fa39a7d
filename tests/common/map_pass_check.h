#pragma once
// For the tests of the drawing programs' map passes on several threads: a
// long file of wandering lines, and everything a pass leaves behind.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/state.h"
#include "graphics/grstate.h"
#include "mapdata/map_record.h"
#include "pc/pc.h"

namespace testing_support {

// `n` records of lines wandering in steps of up to `step` minutes from
// random starts (1 to 300 points, headers of codes 1000 to 7999, across the
// date line): enough for many blocks of a threaded pass, most of them
// ending inside a line.
inline std::vector<MapRecord> WanderingLines(int n, int step, uint32_t seed) {
  std::vector<MapRecord> out;
  int lat = 0, lon = 0, left = 0;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 8);
  };
  while (static_cast<int>(out.size()) < n) {
    if (left == 0) {
      left = 1 + next() % 300;
      lat = next() % 10801 - 5400;
      lon = next() % 21601 - 10800;
      out.push_back({static_cast<int16_t>(1000 + next() % 7000), static_cast<int16_t>(lat),
                     static_cast<int16_t>(lon)});
      continue;
    }
    --left;
    lat = std::clamp(lat + next() % (2 * step + 1) - step, -5400, 5400);
    lon += next() % (2 * step + 1) - step;
    if (lon > 10800) lon -= 21600;
    if (lon < -10800) lon += 21600;
    out.push_back({static_cast<int16_t>(1 + next() % 5), static_cast<int16_t>(lat),
                   static_cast<int16_t>(lon)});
  }
  return out;
}

template <class T>
std::vector<unsigned char> BytesOf(const T& v) {
  std::vector<unsigned char> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// The emulated PC's memory (the picture among it), the driver's state and
// GRSTATE, byte for byte.
// `memory` is the address space and, in the 16-colour modes, whose dots
// are not in it, the dot store of every page.
struct PassState {
  std::vector<uint8_t> memory;
  std::vector<unsigned char> driver, graphics;
  static PassState Now() {
    PassState s{std::vector<uint8_t>(pc::Memory(), pc::Memory() + (1 << 20)), BytesOf(g_drv),
                BytesOf(GRSTATE)};
    for (uint8_t page = 0;; ++page) {
      const pc::BiosDotStore d = pc::BiosEgaDots(page);
      if (d.dots == nullptr) break;
      s.memory.insert(s.memory.end(), d.dots, d.dots + size_t{d.width} * d.height);
    }
    return s;
  }
};

}  // namespace testing_support
