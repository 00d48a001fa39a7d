// ORBVIEW's closing wait over the real library, driver and emulated PC.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "orbview/orbview.h"
#include "pc/pc.h"
#include "tests/common/run_program.h"

namespace {

const std::string kWorld = TERRALOG_WORLD_MAP;

// The wait at the end in process: the message and the typed characters are
// all drawn twice in inverting mode, so the emulated PC's memory and the
// BIOS picture come back exactly, also when the message lies off the
// window at low altitude.
class OrbviewWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Reset();
    DrvReset();
    GrReset();
    OrbReset();
  }
  void TearDown() override {
    OrbReset();
    DrvReset();
  }
  static std::vector<uint8_t> Machine() {
    std::vector<uint8_t> s(pc::Memory(), pc::Memory() + pc::kMemSize);
    for (uint16_t row = 0; row < 350; ++row)
      for (uint16_t col = 0; col < 640; ++col) s.push_back(pc::BiosReadDot(0, col, row));
    return s;
  }
};

TEST_F(OrbviewWaitTest, MessageAndTypingLeaveNoTrace) {
  const testing_support::TempDir dir;
  dir.Write("keys", "Hello ^world~\b\b`!\r");
  const std::string keys = dir.At("keys");
  for (int choice = 1; choice <= 5; ++choice) {
    for (REAL h : {1.0f, 5.0f, 300.0f, 30000.0f}) {
      SetUp();
      DisplayChoice = static_cast<int16_t>(choice);
      PROJ.phi0 = 40;
      PROJ.lam0 = 10;
      PROJ.H = h;
      ASSERT_TRUE(MapOpen(MapFile, kWorld));
      OrbDraw();
      MapClose(MapFile);
      const std::vector<uint8_t> drawn = Machine();
      ASSERT_NE(std::freopen(keys.c_str(), "rb", stdin), nullptr);
      OrbWait();
      EXPECT_TRUE(Machine() == drawn) << "display " << choice << " altitude " << h;
      EXPECT_EQ(std::string(LineBuffer.chars, LineBuffer.length), "Hello ^worl`!");
      if (h == 30000.0f) {
        // The pen stands after the message, written once more at its start.
        int16_t x = 0, y = 0;
        DrvWhere(x, y);
        EXPECT_EQ(x, XTODOT(ToReal(ToExt(PROJ.left) + ToExt(200))) + 22 * 8);
        EXPECT_EQ(y, YTODOT(ToReal(ToExt(PROJ.bottom) + ToExt(200))));
      }
      OrbEnd();
    }
  }
}

}  // namespace
