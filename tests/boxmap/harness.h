#pragma once
// Whole-program runs for the BOXMAP tests: a scratch directory with map
// data fixtures, the program run there with piped dialogue and keys, and
// the snapshot of its picture decoded dot by dot.
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/map_record.h"

namespace boxmap_test {

// A fresh scratch directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes the records, 6 bytes each, then the extra bytes (a fragment).
void WriteMapFile(const std::string& path, const std::vector<MapRecord>& records,
                  const std::vector<unsigned char>& extra = {});

struct RunResult {
  bool exited = false;  // ended by itself (not killed at the deadline)
  int status = -1;      // exit status when it exited
  std::string out, err;
};

// Runs `program` in `dir` with `input` on its standard input, the screen
// off and the picture saved to `snapshot` (no snapshot when empty). With
// keep_open the input stays open after `input` until the program ends or
// the deadline passes (then the input is closed and the program killed a
// while later).
RunResult RunProgram(const std::string& program, const std::string& dir,
                     const std::string& input, const std::string& snapshot,
                     bool keep_open = false, int deadline_seconds = 60);

// A snapshot: RGB dots, top row first.
struct Png {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
  bool ok = false;
  std::string error;
};
Png ReadPng(const std::string& path);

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
