#pragma once
// Shared set-up for the driver tests: a fresh emulated PC and driver per
// test, the devices with good start words, and reading the picture back
// through the device's own Locate and ReadDot.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "driver/state.h"
#include "pc/pc.h"
#include "tests/common/screen_dots.h"


struct Device {
  const char* name;
  int16_t type, mode;
  std::vector<int16_t> params;
  int16_t colour;  // a foreground colour to draw in (set after the start)
  uint16_t width, height;
};

// Every device and mode, started on a black (0) background.
inline const std::vector<Device>& AllDevices() {
  static const std::vector<Device> kDevices = {
      {"BiosVideo", BiosVideo, 16, {15, 0, 640, 350, 1, 1}, 15, 640, 350},
      {"CgaDirect0", CgaDirect, 0, {3, 0, 0, 1, 0}, 3, 320, 200},
      {"CgaDirect1", CgaDirect, 1, {15, 0}, 1, 640, 200},
      {"Z100Mode0", Z100, 0, {7, 0, 0}, 7, 640, 240},
      {"Z100Mode1", Z100, 1, {7, 0}, 7, 640, 480},
      {"Ids440", Ids440, 0, {3, 0, 0, 1}, 3, 640, 400},
  };
  return kDevices;
}

class DriverTest : public ::testing::Test {
 public:
  void SetUp() override {
    pc::Reset();
    DrvReset();
  }

  // Starts `d`, sets its drawing colour and expects status 0.
  void Start(const Device& d) {
    DrvStart(d.type, d.mode, d.params.data(), status);
    ASSERT_EQ(status, 0) << d.name;
    DrvSetColor(d.colour);
    ASSERT_EQ(status, 0) << d.name;
  }

  // Colour number of dot (x, y) by the device's Locate and ReadDot; the
  // current dot is kept.
  static uint16_t DotAt(int x, int y) { return ScreenDotAt(x, y); }

  // Every dot that is not 0 (background).
  static Dots LitDots() { return ScreenLitDots(); }

  // The whole address space and the BIOS picture, to compare before/after.
  static std::vector<uint8_t> Snapshot() {
    std::vector<uint8_t> s(pc::Memory(), pc::Memory() + pc::kMemSize);
    for (uint16_t row = 0; row < 350; ++row)
      for (uint16_t col = 0; col < 640; ++col) s.push_back(pc::BiosReadDot(0, col, row));
    return s;
  }

  int16_t status = -1;
};

inline std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04Xh", v);
  return buf;
}
