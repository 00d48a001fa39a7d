// The graphics-mode line editor over the real driver and the emulated PC,
// with its keys coming through stdin as the programs get them. Built once
// per variant: inverting (ORBVIEW) and colour (BOXMAP).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "lineedit/lineedit.h"
#include "pc/pc.h"
#include "tests/common/run_program.h"

namespace {

constexpr int kWidth = 640, kHeight = 350;

class EditLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Reset();
    DrvReset();
    const int16_t block[] = {3, 0, kWidth, kHeight, 0, 0};  // BIOS mode 16, 640 x 350
    DrvStart(BiosVideo, 16, block, status_);
    ASSERT_EQ(status_, 0);
    DrvUseBuiltinFont();
  }
  void TearDown() override {
    DrvReset();
  }

  // Lines in colour 3 across the area where the text goes.
  static void DrawBackground() {
    DrvSetWriteMode(0, 0);
    DrvSetColor(3);
    for (int16_t y = 95; y <= 112; y += 3) {
      DrvMoveTo(0, y);
      DrvLineTo(kWidth - 1, y);
    }
  }

  // The write mode and colour the variant expects from its caller.
  static void EditorMode() {
#if TERRALOG_BOXMAP_DRIVER
    DrvSetWriteMode(0, 0);
    DrvSetColor(7);
#else
    DrvSetWriteMode(3, 0);
#endif
  }

  // Makes `keys` the console input (a zero byte starts an extended key).
  void Type(const std::string& keys) {
    dir_.Write("keys", keys);
    ASSERT_NE(std::freopen(dir_.At("keys").c_str(), "rb", stdin), nullptr);
  }

  // Runs the editor at (x, y) on `keys`; returns the buffer's text.
  std::string Edit(int16_t x, int16_t y, const std::string& keys) {
    Type(keys);
    EditorMode();
    DrvMoveTo(x, y);
    EDITLINE(line_);
    int16_t ex = -1, ey = -1;
    DrvWhere(ex, ey);
    EXPECT_EQ(ex, x);
    EXPECT_EQ(ey, y);
    return std::string(line_.chars, static_cast<size_t>(line_.length));
  }

  // Every dot of the screen, row by row.
  static std::vector<uint8_t> Picture() {
    std::vector<uint8_t> dots;
    for (uint16_t row = 0; row < kHeight; ++row)
      for (uint16_t col = 0; col < kWidth; ++col) dots.push_back(pc::BiosReadDot(0, col, row));
    return dots;
  }

  int16_t status_ = -1;
  EditBuffer line_{};
  testing_support::TempDir dir_;
};

TEST_F(EditLineTest, KeysMakeTheBuffer) {
  struct Case {
    const char* name;
    std::string keys, text;
  };
  const std::vector<Case> cases = {
      {"return first", "\r", ""},
      {"backspace takes the last character", "ab\bc\r", "ac"},
      {"backspace on empty is ignored", "\b\bx\r", "x"},
      {"controls are ignored", std::string("a\x1b\t\x7f" "b\r"), "ab"},
      {"extended key with a printable code", std::string("\0K\r", 3), "K"},
      {"extended 8 and 13 are no Backspace or RETURN", std::string("a\0\x08\0\r\r", 6), "a"},
      {"prefix characters are characters", "^A~`\r", "^A~`"},
      {"end of input stands for RETURN", "xyz", "xyz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Edit(300, 100, c.keys), c.text) << c.name;
  }
}

TEST_F(EditLineTest, EightyCharactersThenOneMoreKeyEnds) {
  const std::string eighty(80, 'x');
  for (const std::string extra : {"\b", "y", "\r"}) {
    EXPECT_EQ(Edit(0, 10, eighty + extra + "\rQ"), eighty) << int(extra[0]);
    EXPECT_EQ(std::getc(stdin), '\r') << "the key after the extra one is still unread";
  }
}

#if !TERRALOG_BOXMAP_DRIVER

// Drawing every character twice in inverting mode restores the screen,
// whatever was typed, erased or run off the edge.
TEST_F(EditLineTest, InvertingLeavesNoTrace) {
  struct Case {
    const char* name;
    int16_t x, y;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"typed and returned", 200, 100, "Hello, world\r"},
      {"backspaces", 200, 100, "ab\bc\b\bdef\r"},
      {"prefix characters", 200, 100, "a^b~c`d\bq\r"},
      {"past the right edge", 560, 100, "abcdefghijklmnop\r"},
      {"on the top row", 200, kHeight - 1, "gjpqy\r"},
      {"backspaces past the right edge", 600, 100, "abcdefgh\b\b\bxy\r"},
      {"backspaces on the top row", 200, kHeight - 1, "gjp\b\bqAy\r"},
      {"eighty characters", 0, 30, std::string(80, 'W') + "\r"},
  };
  for (const Case& c : cases) {
    DrawBackground();
    const std::vector<uint8_t> before = Picture();
    Edit(c.x, c.y, c.keys);
    EXPECT_TRUE(Picture() == before) << c.name;
  }
}

// The echo shows while editing: with the final erase written over a copy
// of the typed text, the screen has the text twice, i.e. is clean again.
TEST_F(EditLineTest, InvertingEchoIsTheTextAtTheStart) {
  DrawBackground();
  const std::vector<uint8_t> before = Picture();
  DrvSetWriteMode(3, 0);
  DrvMoveTo(100, 100);
  DrvText(1, 0, 4, "`a`c");  // what "a", "b", Backspace, "c" leaves on the screen
  const std::vector<uint8_t> typed = Picture();
  EXPECT_FALSE(typed == before);
  Edit(100, 100, "ab\bc\r");
  EXPECT_TRUE(Picture() == typed) << "the editor drew the same dots as the text 'ac' twice";
}

#else

// Erasing draws in colour 0: where the typed characters covered the lines
// their dots are gone, and colour 7 is current again afterwards.
TEST_F(EditLineTest, ColourEraseClearsTheCharactersDots) {
  DrawBackground();
  DrvSetWriteMode(0, 0);
  DrvSetColor(0);
  for (const auto& [x, ch] : {std::pair<int16_t, char>{100, 'a'}, {108, 'b'}, {108, 'c'}}) {
    DrvMoveTo(x, 100);
    DrvText(1, 0, 1, &ch);
  }
  const std::vector<uint8_t> expected = Picture();

  pc::Reset();
  DrvReset();
  SetUp();
  DrawBackground();
  EXPECT_EQ(Edit(100, 100, "ab\bc\r"), "ac");
  EXPECT_TRUE(Picture() == expected);

  DrvMoveTo(0, 0);
  DrvPlot(0, 0);
  EXPECT_EQ(pc::BiosReadDot(0, 0, kHeight - 1), 7);
}

TEST_F(EditLineTest, ColourEraseOnBlankScreenLeavesNoTrace) {
  const std::vector<uint8_t> before = Picture();
  Edit(200, 100, "ab\bc^~`\bxyz\r");
  EXPECT_TRUE(Picture() == before);
  Edit(600, kHeight - 1, "abcdefgh\b\b\bxy\r");
  EXPECT_TRUE(Picture() == before) << "at the screen's edges";
}

#endif

}  // namespace
