// Keys typed in the window reach the line editor through the driver, while
// stdin is at its end (which does not stand for RETURN with a window open).
#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "lineedit/lineedit.h"
#include "pc/pc.h"
#include "view/internal.h"
#include "tests/view/window_fixture.h"

namespace {

class WindowEditLine : public WindowView {};

TEST_F(WindowEditLine, KeysTypedInTheWindowReachEditline) {
  DrvReset();
  int16_t status = -1;
  const int16_t block[] = {3, 0, 640, 350, 0, 0};
  DrvStart(BiosVideo, 16, block, status);
  ASSERT_EQ(status, 0);
  ASSERT_STREQ(view::PresenterName(), "window");
  DrvUseBuiltinFont();
  DrvSetWriteMode(3, 0);
  DrvMoveTo(10, 10);
  PushText("maq");
  PushKey(SDLK_BACKSPACE);
  PushText("p");
  PushKey(SDLK_RETURN);
  EditBuffer line{};
  EDITLINE(line);
  EXPECT_EQ(std::string(line.chars, static_cast<size_t>(line.length)), "map");
  const int16_t close[] = {3};
  DrvClose(BiosVideo, close);
  EXPECT_STREQ(view::PresenterName(), "none");
  DrvReset();
}

}  // namespace
