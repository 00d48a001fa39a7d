// The two pens, write modes from TOGGLE, zero-length lines, inverting
// drawing, colours and dash patterns.
#include "graphics_fixture.h"

namespace {

// World = dots on 320 x 200.
class PenTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    StartCgaDotWindow();
  }
};

TEST_F(PenTest, UnclippedPolylineWritesEachJointOnce) {
  NOCLIP();
  Inverting();
  MOVE(10, 10);
  DRAW(13, 10);
  DRAW(13, 13);
  // a is not written; b once (so it stays inverted); the rest once each.
  EXPECT_EQ(LitDots(), (Dots{{11, 10}, {12, 10}, {13, 10}, {13, 11}, {13, 12}, {13, 13}}));
  EXPECT_EQ(Pen(), Dot(13, 13));
}

TEST_F(PenTest, ClippedPolylineWritesEachJointTwice) {
  Inverting();
  MOVE(10, 10);
  DRAW(13, 10);
  DRAW(13, 13);
  // Each segment starts with its own first dot: b is inverted twice.
  EXPECT_EQ(LitDots(), (Dots{{10, 10}, {11, 10}, {12, 10}, {13, 11}, {13, 12}, {13, 13}}));
}

TEST_F(PenTest, PlotWritesInPlainModeAndDrawThroughTheDashPattern) {
  NOCLIP();
  uint16_t old = 0;
  DrvSetLineStyle(0x0000, old);  // styled writers write nothing
  PLOT(20, 20);
  DRAW(30, 20);
  EXPECT_EQ(LitDots(), (Dots{{20, 20}}));
  EXPECT_EQ(Pen(), Dot(30, 20));
  EXPECT_EQ(g_drv.ops.CurrentDotWriter, g_drv.ops.Writers[1]);
  Inverting();
  PLOT(20, 20);
  EXPECT_EQ(g_drv.ops.CurrentDotWriter, g_drv.ops.Writers[3]);
  DRAW(25, 25);
  EXPECT_EQ(g_drv.ops.CurrentDotWriter, g_drv.ops.Writers[4]);
  EXPECT_TRUE(LitDots().empty());
}

TEST_F(PenTest, ClippedPlotAndMoveTouchNeitherPenNorWriteMode) {
  WINDOW(0, 100, 0, 100);
  DRAW(50, 50);  // sets write mode 1
  const Dots before = LitDots();
  PLOT(150, 50);
  EXPECT_EQ(g_drv.ops.CurrentDotWriter, g_drv.ops.Writers[1]);
  EXPECT_EQ(GRSTATE.CPX, 150.0f);
  EXPECT_EQ(Pen(), Dot(XTODOT(50), YTODOT(50)));
  EXPECT_EQ(LitDots(), before);
  // DRAW sets its write mode even when the whole line is clipped away.
  PLOT(20, 20);
  EXPECT_EQ(g_drv.ops.CurrentDotWriter, g_drv.ops.Writers[0]);
  MOVE(150, 50);
  DRAW(160, 60);
  EXPECT_EQ(g_drv.ops.CurrentDotWriter, g_drv.ops.Writers[1]);
}

TEST_F(PenTest, ZeroLengthDraw) {
  NOCLIP();
  MOVE(40, 40);
  DRAW(40, 40);
  EXPECT_TRUE(LitDots().empty());
  CLIP();
  DRAW(40, 40);
  EXPECT_EQ(LitDots(), (Dots{{40, 40}}));
}

TEST_F(PenTest, FirstUnclippedDrawStartsFromTheDevicePen) {
  MOVE(10, 10);
  MOVE(500, 10);  // clipped: the pen stays at (10, 10)
  NOCLIP();
  DRAW(12, 10);
  EXPECT_EQ(LitDots(), (Dots{{11, 10}, {12, 10}}));
}

TEST_F(PenTest, InvertingTwiceRestoresVideoMemory) {
  LINCLR(2);
  MOVE(5, 5);
  DRAW(200, 150);  // something to invert over
  const std::vector<uint8_t> before = Memory();
  Inverting();
  PLOT(100, 100);
  EXPECT_EQ(DotAt(100, 100), 3);  // 0 inverted
  PLOT(100, 100);
  EXPECT_EQ(Memory(), before);

  NOCLIP();
  for (int pass = 0; pass < 2; ++pass) {
    MOVE(0, 0);
    DRAW(300, 190);
    MOVE(0, 190);
    DRAW(300, 0);
  }
  EXPECT_EQ(Memory(), before);
}

TEST_F(PenTest, ColourWaitsForNormalDrawing) {
  Inverting();
  LINCLR(1);
  PLOT(50, 50);
  EXPECT_EQ(DotAt(50, 50), 3);  // inverting ignores the colour
  CLRTOG();
  PLOT(60, 60);
  EXPECT_EQ(DotAt(60, 60), 1);
  LINCLR(5);  // the driver reduces it and reports 10
  EXPECT_EQ(GRSTATE.GRSTATUS, 10);
}

TEST_F(PenTest, RelativeVectorsAddToTheCurrentPoint) {
  MOVE(10, 20);
  GRSTATE.RELVEC = true;  // no operation sets it; FGVEC still honours it
  FGVEC(5, -3);
  EXPECT_EQ(GRSTATE.CPX, 15.0f);
  EXPECT_EQ(GRSTATE.CPY, 17.0f);
  VECABS();
  FGVEC(5, -3);
  EXPECT_EQ(GRSTATE.CPX, 5.0f);
  EXPECT_EQ(GRSTATE.CPY, -3.0f);
}

#if TERRALOG_BOXMAP_DRIVER
TEST_F(PenTest, DashPatterns) {
  DASHPT(16);
  EXPECT_EQ(g_drv.LineStyle, 0xCCCC);
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
  DASHPT(18);
  EXPECT_EQ(GRSTATE.GRSTATUS, 59);
  EXPECT_EQ(g_drv.LineStyle, 0xCCCC);
  NOCLIP();
  MOVE(0, 0);
  DRAW(8, 0);
  EXPECT_EQ(LitDots(), (Dots{{1, 0}, {2, 0}, {5, 0}, {6, 0}}));
}

TEST_F(PenTest, BackgroundColourGoesToTheDriver) {
  BKGCLR(2);
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
  BKGCLR(4);
  EXPECT_EQ(GRSTATE.GRSTATUS, 10);
}
#endif

}  // namespace
