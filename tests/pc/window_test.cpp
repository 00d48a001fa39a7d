// The window view under a virtual X server: it shows the monitor's picture
// in the 4:3 shape, its keys reach the keyboard functions, F12 saves the
// picture, closing it is the break key.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/internal.h"
#include "pc/pc.h"
#include "tests/pc/window_fixture.h"

namespace {

// A 320-dot picture with stripes, a diagonal and a frame.
void DrawPicture() {
  pc::Out(pc::kColourSelect, 0x31);
  pc::Out(pc::kModeControl, 0x0A);
  for (int line = 0; line < 200; ++line)
    for (int b = 0; b < 80; ++b) {
      uint8_t v = static_cast<uint8_t>((b / 10) % 4 * 0x55);
      if (b == line * 80 / 200) v = 0xFF;
      if (line == 0 || line == 199 || b == 0 || b == 79) v = 0xAA;
      pc::Poke(0xB800, static_cast<uint16_t>((line & 1) * 0x2000 + (line >> 1) * 80 + b), v);
    }
}

TEST_F(WindowView, ShowsTheMonitorsPictureScaledToFourByThree) {
  DrawPicture();
  pc::EnteringGraphics();
  ASSERT_STREQ(pc::PresenterName(), "window");
  pc::PresenterRefresh();
  pc::Picture shown, window;
  pc::MonitorPicture(shown);
  ASSERT_TRUE(pc::WindowReadBack(window));
  EXPECT_EQ(window.width * 3, window.height * 4) << window.width << "x" << window.height;
  // The 4:3 area the picture fills, centred (the whole window here).
  const double scale = std::min(window.width / 4.0, window.height / 3.0);
  const double vw = 4 * scale, vh = 3 * scale;
  const double vx = (window.width - vw) / 2, vy = (window.height - vh) / 2;
  int wrong = 0;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      const int wx = static_cast<int>(vx + (x + 0.5) * vw / shown.width);
      const int wy = static_cast<int>(vy + (y + 0.5) * vh / shown.height);
      const uint8_t* a = shown.rgb.data() + (size_t(y) * shown.width + x) * 3;
      const uint8_t* b = window.rgb.data() + (size_t(wy) * window.width + wx) * 3;
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "dots whose colour differs in the window";
  pc::LeavingGraphics();
  EXPECT_STREQ(pc::PresenterName(), "none");
}

TEST_F(WindowView, KeysReachTheKeyboardAsConsoleCodes) {
  pc::EnteringGraphics();
  ASSERT_STREQ(pc::PresenterName(), "window");
  // stdin is at its end, but with a window open that is not RETURN.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(pc::DosInputWaiting());
  PushText("a");
  PushKey(SDLK_RETURN);
  PushKey(SDLK_BACKSPACE);
  PushKey(SDLK_ESCAPE);
  PushKey(SDLK_UP);
  PushKey(SDLK_F1);
  PushKey(SDLK_F11);
  PushText("\xC3\xA9");  // e acute: Latin-1 code E9h
  EXPECT_TRUE(pc::DosInputWaiting());
  const int expected[] = {'a', 13, 8, 27, 0, 72, 0, 59, 0, 133, 0xE9};
  for (int key : expected) EXPECT_EQ(pc::DosReadKey(), key);
  EXPECT_FALSE(pc::DosInputWaiting());
  pc::LeavingGraphics();
}

TEST_F(WindowView, F12SavesThePictureUnderTheNextFreeName) {
  const std::string dir = ::testing::TempDir() + "pc_window_f12";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  const std::string first = std::string(program_invocation_short_name) + "-0001.png";
  const std::string second = std::string(program_invocation_short_name) + "-0002.png";
  std::FILE* f = std::fopen(first.c_str(), "w");  // taken already
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  DrawPicture();
  pc::EnteringGraphics();
  ::testing::internal::CaptureStderr();
  PushKey(SDLK_F12);
  EXPECT_FALSE(pc::DosInputWaiting());  // F12 is no key for the program
  const std::string err = ::testing::internal::GetCapturedStderr();
  pc::LeavingGraphics();
  EXPECT_NE(err.find(second), std::string::npos) << err;
  EXPECT_EQ(::access(second.c_str(), R_OK), 0);
  ASSERT_EQ(::chdir(cwd), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(WindowView, ClosingTheWindowIsTheBreakKey) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pc::EnteringGraphics();
        if (std::string(pc::PresenterName()) != "window") std::exit(5);
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        pc::DosReadKey();
        std::exit(6);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
