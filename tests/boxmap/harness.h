#pragma once
// Whole-program runs for the BOXMAP tests, through the tests' common
// runner: map data fixtures in a scratch directory, the program run there
// with piped dialogue and keys, and the snapshot of its picture seen dot by
// dot.
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/map_record.h"
#include "tests/common/png_file.h"
#include "tests/common/run_program.h"

namespace boxmap_test {

using testing_support::RunResult;
using testing_support::TempDir;
using Png = testing_support::PngPicture;
using testing_support::ReadPng;

// Writes the records, 6 bytes each, then the extra bytes (a fragment).
void WriteMapFile(const std::string& path, const std::vector<MapRecord>& records,
                  const std::vector<unsigned char>& extra = {});

// Runs `program` in `dir` with `input` piped to its standard input, the
// screen off and the picture saved to `snapshot` (no snapshot when empty).
// With keep_open the input stays open after `input` until the program ends
// or the deadline passes (then the input is closed and the program killed
// a while later).
RunResult RunBoxmap(const std::string& program, const TempDir& dir, const std::string& input,
                    const std::string& snapshot, bool keep_open = false,
                    int deadline_seconds = 60);

// The device's dots seen through a snapshot, which may show every dot as a
// block of whole pixels: x from the left, y from the BOTTOM row.
class Screen {
 public:
  Screen(const Png& png, int width, int height);
  bool valid() const { return valid_; }
  int width() const { return w_; }
  int height() const { return h_; }
  uint32_t At(int x, int y) const;
  bool Lit(int x, int y) const { return At(x, y) != background_; }

 private:
  const Png* png_;
  int w_, h_, sx_ = 1, sy_ = 1;
  bool valid_ = false;
  uint32_t background_ = 0;
};

}  // namespace boxmap_test
