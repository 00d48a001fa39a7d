// Snapshots: written at the return to text and at an exit in graphics, one
// pixel per dot, the dot's shape in pHYs; a file that cannot be written is
// reported and the program goes on.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/common/png_file.h"

namespace {

using testing_support::PngPicture;
using testing_support::ReadPng;

// A 320-dot picture with a few coloured dots, line 0 and line 199 marked.
void DrawCgaPicture() {
  pc::Out(pc::kColourSelect, 0x21);
  pc::Out(pc::kModeControl, 0x0A);
  pc::Poke(0xB800, 0x0000, 0b11'10'01'00);
  pc::Poke(0xB800, 0x2000 + 99 * 80 + 79, 0x03);
}

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERRALOG_SCREEN", "none", 0);
    pc::Reset();
    path_ = ::testing::TempDir() + "pc_snapshot_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
    std::remove(path_.c_str());
    ::setenv("TERRALOG_SNAPSHOT", path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TERRALOG_SNAPSHOT");
    pc::Reset();
    std::remove(path_.c_str());
  }
  void ExpectShownPicture(const PngPicture& png) {
    pc::Picture shown;
    pc::MonitorPicture(shown);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, shown.width);
    EXPECT_EQ(png.height, shown.height);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
    EXPECT_TRUE(png.rgb == testing_support::RgbDots(shown.rgb))
        << "pixels differ from the monitor's picture";
  }
  std::string path_;
};

TEST_F(Snapshot, WrittenAtTheReturnToText) {
  DrawCgaPicture();
  pc::EnteringGraphics();
  pc::LeavingGraphics();
  const PngPicture png = ReadPng(path_);
  ExpectShownPicture(png);
  EXPECT_EQ(png.phys_x, 6u);
  EXPECT_EQ(png.phys_y, 5u);
  EXPECT_EQ(png.phys_unit, PNG_RESOLUTION_UNKNOWN);
  // Row 0 is the top line: the dots of B800:0000 come first.
  ASSERT_GE(png.rgb.size(), 4u);
  EXPECT_EQ(png.rgb[0], 0xAAAAAAu);  // value 3, palette 1: light grey
  EXPECT_EQ(png.rgb[3], 0x0000AAu);  // value 0: blue background
  EXPECT_EQ(png.rgb.back(), 0xAAAAAAu);
}

TEST_F(Snapshot, WrittenAtAnExitInGraphics) {
  EXPECT_EXIT(
      {
        pc::BiosSetMode(0x10);
        pc::BiosWriteDot(13, 0, 10, 10);
        pc::EnteringGraphics();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  pc::BiosSetMode(0x10);
  pc::BiosWriteDot(13, 0, 10, 10);
  const PngPicture png = ReadPng(path_);
  ExpectShownPicture(png);
  EXPECT_EQ(png.phys_x, 48u);
  EXPECT_EQ(png.phys_y, 35u);
}

TEST_F(Snapshot, AFileThatCannotBeWrittenIsReportedAndDrawingGoesOn) {
  const std::string bad = ::testing::TempDir() + "no-such-dir/x.png";
  ::setenv("TERRALOG_SNAPSHOT", bad.c_str(), 1);
  DrawCgaPicture();
  pc::EnteringGraphics();
  ::testing::internal::CaptureStderr();
  pc::LeavingGraphics();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(bad), std::string::npos) << err;
  EXPECT_FALSE(pc::InGraphics());
}

TEST_F(Snapshot, ATextScreenIsNotSnapshotted) {
  pc::BiosSetMode(3);
  pc::EnteringGraphics();
  ::testing::internal::CaptureStderr();
  pc::LeavingGraphics();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ReadPng(path_).ok);
  EXPECT_NE(err.find(path_), std::string::npos) << err;
}

TEST(DotShape, GivesTheDotsProportionsOnTheFourByThreeScreen) {
  struct Case {
    int width, height;
    uint32_t x, y;  // dots per unit: a dot is y wide and x high
  } const cases[] = {
      {320, 200, 6, 5}, {640, 200, 12, 5}, {640, 350, 48, 35},
      {640, 240, 2, 1}, {640, 480, 1, 1},  {640, 400, 6, 5},
  };
  for (const Case& c : cases) {
    const pc::DotDensity d = pc::DotShape(c.width, c.height);
    EXPECT_EQ(d.x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(d.y, c.y) << c.width << "x" << c.height;
  }
}

}  // namespace
