#pragma once
// PNG files for the tests, through libpng: a picture read back as RGB dots
// with what its header and pHYs chunk say, and a picture written (the
// golden-picture test's actual and difference pictures).
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct PngPicture {
  bool ok = false;
  std::string error;  // why not, when !ok
  int width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;  // as stored (PNG_COLOR_TYPE_*)
  uint32_t phys_x = 0, phys_y = 0;     // pixels per unit, 0 without pHYs
  int phys_unit = -1;                  // PNG_RESOLUTION_*, -1 without pHYs
  std::vector<uint32_t> rgb;           // 0xRRGGBB, top row first

  uint32_t At(int x, int row) const {
    return rgb[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Any PNG, converted to 8-bit RGB dots.
PngPicture ReadPng(const std::string& path);

// Writes an 8-bit RGB PNG; false with `error` set when it cannot.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb,
              std::string& error);

// Packed RGB bytes (three per dot) as 0xRRGGBB dots.
std::vector<uint32_t> RgbDots(const std::vector<uint8_t>& bytes);

}  // namespace testing_support
