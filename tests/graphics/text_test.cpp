// TYPET: text at the device pen, the current point after it.
#include <cstring>

#include "graphics_fixture.h"

#if !TERRALOG_BOXMAP_DRIVER

namespace {

// Types strings through TYPET on an emulated CGA screen and checks screen memory, lit dots, the
// pen and the current point. Text starts at the pen, so a test positions it with MOVE first.
class TextTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    StartCgaDotWindow();
    DrvUseBuiltinFont();
  }
  static void Type(const char* s) {
    TYPET(1, 0, static_cast<int16_t>(std::strlen(s)), s);
  }
};

TEST_F(TextTest, InvertedTextWrittenTwiceLeavesTheScreen) {
  LINCLR(2);
  MOVE(0, 0);
  // The diagonal crosses row 100 near column 160, under the text, so restoring is checked over lit
  // dots too.
  DRAW(319, 199);
  const std::vector<uint8_t> before = Memory();
  SETTOG();
  MOVE(40, 100);
  Type("Depress RETURN to exit");
  EXPECT_NE(Memory(), before);
  // The first text moved the pen; the second must cover the same dots to toggle them back.
  MOVE(40, 100);
  Type("Depress RETURN to exit");
  EXPECT_EQ(Memory(), before);
}

TEST_F(TextTest, ConsecutiveTextsContinueOnTheLine) {
  MOVE(20, 50);
  Type("AB");
  Type("CD");
  const Dots two = LitDots();
  const Dot pen = Pen();
  const REAL cpx = GRSTATE.CPX, cpy = GRSTATE.CPY;

  // Without a full restart the dots of "AB" and "CD" would still be counted.
  pc::Reset();
  DrvReset();
  GrReset();
  StartCgaDotWindow();
  DrvUseBuiltinFont();
  MOVE(20, 50);
  Type("ABCD");
  EXPECT_EQ(LitDots(), two);
  EXPECT_EQ(Pen(), pen);
  EXPECT_EQ(GRSTATE.CPX, cpx);
  EXPECT_EQ(GRSTATE.CPY, cpy);
  // The current point is the pen's world position.
  EXPECT_EQ(XTODOT(cpx), pen.first);
  EXPECT_EQ(YTODOT(cpy), pen.second);
}

TEST_F(TextTest, ClippedMoveLeavesTextAtTheOldPen) {
  WINDOW(0, 100, 0, 100);
  MOVE(10, 10);
  const Dot at = Pen();
  MOVE(200, 10);  // outside: pen stays
  Type("X");
  const Dots clipped = LitDots();
  ASSERT_FALSE(clipped.empty());
  EXPECT_GE(clipped.begin()->first, at.first);
  EXPECT_LT(clipped.begin()->first, at.first + 8);

  NOCLIP();
  MOVE(50, 10);
  Type("X");
  EXPECT_GT(LitDots().size(), clipped.size());
}

TEST_F(TextTest, BadSizeWritesNothingButStillTakesThePen) {
  MOVE(30, 30);
  // A planted wrong value: reading 30 afterwards proves TYPET rewrote CPX from the pen.
  GRSTATE.CPX = 999;
  TYPET(9, 0, 1, "X");
  EXPECT_TRUE(LitDots().empty());
  EXPECT_EQ(XTODOT(GRSTATE.CPX), 30);  // the later DrvWhere leaves status 0
}

TEST_F(TextTest, EmptyTextReadsNothing) {
  MOVE(30, 30);
  const char one[1] = {'X'};  // no terminating zero
  TYPET(1, 0, 0, one);
  EXPECT_TRUE(LitDots().empty());
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
  // The count alone ends the text, so one character is drawn without a terminator.
  TYPET(1, 0, 1, one);
  EXPECT_FALSE(LitDots().empty());
}

}  // namespace

#endif
