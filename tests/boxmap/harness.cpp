/*
 * Writes map fixtures, runs the program on piped dialogue and reads its saved picture dot by dot.
 * RunBoxmap names the snapshot file through the environment; ReadPng can then load it for a
 * Screen. The Screen keeps only a pointer, so the loaded picture must outlive it.
 */
#include "tests/boxmap/harness.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace boxmap_test {

void WriteMapFile(const std::string& path, const std::vector<MapRecord>& records,
                  const std::vector<unsigned char>& extra) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << testing_support::Records(records) << std::string(extra.begin(), extra.end());
}

RunResult RunBoxmap(const std::string& program, const TempDir& dir, const std::string& input,
                    const std::string& snapshot, bool keep_open, int deadline_seconds) {
  testing_support::RunOptions o;
  o.pipe_input = true;
  o.keep_input_open = keep_open;
  o.deadline_seconds = deadline_seconds;
  o.env = {{"TERRALOG_SCREEN", "none"}, {"TERRALOG_SNAPSHOT", std::nullopt}};
  if (!snapshot.empty()) {
    std::error_code ec;
    std::filesystem::remove(snapshot, ec);  // no stale picture
    // Picked by position: the snapshot entry must stay last in the list above.
    o.env.back().second = snapshot;
  }
  return testing_support::RunProgram(program, dir.path(), input, o);
}

Screen::Screen(const Png& png, int width, int height) : png_(&png), w_(width), h_(height) {
  if (!png.ok || width <= 0 || height <= 0) return;
  // An uneven fit leaves the Screen invalid: At gives 0 and Lit is false everywhere.
  if (png.width % width != 0 || png.height % height != 0) return;
  sx_ = png.width / width;
  sy_ = png.height / height;
  valid_ = true;
  // Colour 0, the background, is the colour that the screen shows most.
  std::vector<std::pair<uint32_t, size_t>> counts;
  for (uint32_t c : png.rgb) {
    bool found = false;
    for (auto& [colour, n] : counts) {
      if (colour == c) {
        ++n;
        found = true;
        break;
      }
    }
    if (!found) counts.push_back({c, 1});
  }
  size_t best = 0;
  for (auto& [colour, n] : counts) {
    // On a tie the colour met first, from the top row down, wins.
    if (n > best) best = n, background_ = colour;
  }
}

uint32_t Screen::At(int x, int y) const {
  if (!valid_ || x < 0 || y < 0 || x >= w_ || y >= h_) return background_;
  // Turns y upside down: for 320 by 200 dots in a 640 by 400 picture, At(0, 0) reads pixel row
  // (200 - 1 - 0) * 2 = 398.
  int px = x * sx_, py = (h_ - 1 - y) * sy_;
  return png_->rgb[static_cast<size_t>(py) * static_cast<size_t>(png_->width) +
                   static_cast<size_t>(px)];
}

}  // namespace boxmap_test
