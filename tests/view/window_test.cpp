// The window view under a virtual X server: it shows the monitor's picture
// in the shape chosen (F10 the other), its keys reach the keyboard
// functions, F12 saves the picture, closing it or Ctrl-C is the break. And
// the window's sharp scaling.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/common/run_program.h"
#include "view/internal.h"
#include "tests/view/window_fixture.h"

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

TEST_F(WindowView, ShowsThePictureInTheChosenShapeAndF10TogglesIt) {
  for (const char* aspect : {"square", "monitor"}) {
    SCOPED_TRACE(aspect);
    ::setenv("TERRALOG_ASPECT", aspect, 1);
    const view::Aspect first = std::string(aspect) == "square" ? view::Aspect::Square : view::Aspect::Monitor;
    const view::Aspect other = first == view::Aspect::Square ? view::Aspect::Monitor : view::Aspect::Square;
    pc::Reset();
    DrawPicture();
    pc::EnteringGraphics();
    ASSERT_STREQ(view::PresenterName(), "window");
    view::PresenterRefresh();
    pc::Picture shown, window;
    pc::MonitorPicture(shown);
    ASSERT_TRUE(view::WindowReadBack(window));
    // The window opens at a whole number of pixels per dot (square) or a
    // whole number of pixels per line in the 4:3 shape (monitor).
    if (first == view::Aspect::Square) {
      EXPECT_EQ(window.width % 320, 0) << window.width;
      EXPECT_EQ(window.width * 200, window.height * 320) << window.width << "x" << window.height;
    } else {
      EXPECT_EQ(window.height % 200, 0) << window.height;
      EXPECT_NEAR(window.width * 3.0 / (window.height * 4.0), 1.0, 0.005);
    }
    for (const view::Aspect a : {first, other}) {
      std::vector<uint32_t> frame;
      view::ComposeWindowFrame(shown, window.width, window.height, a, frame);
      ASSERT_EQ(frame.size() * 3, window.rgb.size());
      size_t wrong = 0;
      for (size_t i = 0; i < frame.size(); ++i)
        if (window.rgb[i * 3] != (frame[i] >> 16) || window.rgb[i * 3 + 1] != ((frame[i] >> 8) & 0xFF) ||
            window.rgb[i * 3 + 2] != (frame[i] & 0xFF))
          ++wrong;
      EXPECT_EQ(wrong, 0u) << "pixels other than composed";
      PushKey(SDLK_F10);  // the other shape, in a window of that shape
      EXPECT_FALSE(pc::DosInputWaiting());
      ASSERT_TRUE(view::WindowReadBack(window));
    }
    pc::LeavingGraphics();
    EXPECT_STREQ(view::PresenterName(), "none");
  }
  ::unsetenv("TERRALOG_ASPECT");
}

TEST_F(WindowView, KeysReachTheKeyboardAsConsoleCodes) {
  pc::EnteringGraphics();
  ASSERT_STREQ(view::PresenterName(), "window");
  // stdin is at its end, but with a window open that is not RETURN.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(pc::DosInputWaiting());
  PushText("a");
  PushKey(SDLK_RETURN);
  PushKey(SDLK_BACKSPACE);
  PushKey(SDLK_ESCAPE);
  PushKey(SDLK_UP);
  PushKey(SDLK_F1);
  PushKey(SDLK_F9);
  PushKey(SDLK_F11);  // the window's own keys: full screen, back
  PushKey(SDLK_F11);
  PushText("\xC3\xA9");  // e acute: Latin-1 code E9h
  EXPECT_TRUE(pc::DosInputWaiting());
  const int expected[] = {'a', 13, 8, 27, 0, 72, 0, 59, 0, 67, 0xE9};
  for (int key : expected) EXPECT_EQ(pc::DosReadKey(), key);
  EXPECT_FALSE(pc::DosInputWaiting());
  pc::LeavingGraphics();
}

TEST_F(WindowView, F12SavesThePictureUnderTheNextFreeName) {
  const testing_support::TempDir dir;  // its own: other runs of this test may go on at once
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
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
}

TEST_F(WindowView, ClosingTheWindowAndCtrlCAreTheBreakWhateverSigintsDisposition) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool ignored : {false, true})
    for (const char* how : {"quit", "close", "ctrl-c"}) {
      SCOPED_TRACE(std::string(how) + (ignored ? ", SIGINT ignored" : ""));
      EXPECT_EXIT(
          {
            if (ignored) std::signal(SIGINT, SIG_IGN);
            ::alarm(10);  // a break that does not come ends the test all the same
            pc::EnteringGraphics();
            if (std::string(view::PresenterName()) != "window") std::exit(5);
            SDL_Event e{};
            if (std::string(how) == "quit") {
              e.type = SDL_QUIT;
            } else if (std::string(how) == "close") {
              e.type = SDL_WINDOWEVENT;
              e.window.event = SDL_WINDOWEVENT_CLOSE;
            } else {
              e.type = SDL_KEYDOWN;
              e.key.keysym.sym = SDLK_c;
              e.key.keysym.mod = KMOD_LCTRL;
            }
            SDL_PushEvent(&e);
            for (;;) pc::DosReadKey();
          },
          ::testing::KilledBySignal(SIGINT), "");
    }
}

// A picture of w x h dots whose columns alternate black and white (rows
// alike when `columns`, else the rows alternate).
pc::Picture Stripes(int w, int h, bool columns) {
  pc::Picture p;
  p.width = w;
  p.height = h;
  p.graphics = true;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = ((columns ? x : y) & 1) != 0 ? 0xFF : 0x00;
      for (int c = 0; c < 3; ++c) p.rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = v;
    }
  return p;
}

TEST(WindowFrame, PlacesTheShapeInBlackWithWholePixelsPerDotWhereTheyFit) {
  struct Case {
    int pw, ph, ww, wh;
    view::Aspect aspect;
    int x, y, w, h;  // the picture's area
  } const cases[] = {
      {640, 350, 1280, 700, view::Aspect::Square, 0, 0, 1280, 700},    // 2 x 2 pixels a dot
      {640, 350, 1280, 800, view::Aspect::Square, 0, 50, 1280, 700},   // letterboxed
      {640, 350, 1300, 800, view::Aspect::Square, 0, 44, 1300, 711},   // 2 x 2, stretched
      {320, 200, 960, 600, view::Aspect::Square, 0, 0, 960, 600},      // 3 x 3
      {640, 350, 1280, 960, view::Aspect::Monitor, 0, 0, 1280, 960},   // 2 x 2, stretched down
      {640, 480, 1280, 1024, view::Aspect::Monitor, 0, 32, 1280, 960}, // 2 x 2 a dot: exact
      {640, 200, 1000, 800, view::Aspect::Monitor, 0, 25, 1000, 750},
      {640, 400, 500, 400, view::Aspect::Square, 0, 43, 500, 313},     // smaller than the picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh
                                      << (c.aspect == view::Aspect::Square ? " square" : " monitor"));
    pc::Picture p = Stripes(c.pw, c.ph, true);
    std::fill(p.rgb.begin(), p.rgb.end(), 0x80);  // all grey: the area shows
    std::vector<uint32_t> f;
    view::ComposeWindowFrame(p, c.ww, c.wh, c.aspect, f);
    ASSERT_EQ(f.size(), static_cast<size_t>(c.ww) * c.wh);
    int left = c.ww, top = c.wh, right = -1, bottom = -1, wrong = 0;
    for (int y = 0; y < c.wh; ++y)
      for (int x = 0; x < c.ww; ++x) {
        const uint32_t v = f[static_cast<size_t>(y) * c.ww + x];
        if (v == 0) continue;
        if (v != 0x808080) ++wrong;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(left, c.x);
    EXPECT_EQ(top, c.y);
    EXPECT_EQ(right - left + 1, c.w);
    EXPECT_EQ(bottom - top + 1, c.h);
    // At a whole number of pixels per dot every dot is a block of them, of
    // its own colour only.
    if (c.w % c.pw == 0 && c.h % c.ph == 0) {
      const int kx = c.w / c.pw, ky = c.h / c.ph;
      for (const bool columns : {true, false}) {
        const pc::Picture s = Stripes(c.pw, c.ph, columns);
        view::ComposeWindowFrame(s, c.ww, c.wh, c.aspect, f);
        int off = 0;
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x) {
            const uint8_t dot = s.rgb[(static_cast<size_t>(y / ky) * c.pw + x / kx) * 3];
            if (f[static_cast<size_t>(c.y + y) * c.ww + c.x + x] != dot * 0x010101u) ++off;
          }
        EXPECT_EQ(off, 0) << (columns ? "columns" : "rows");
      }
    }
  }
}

// Between whole numbers of pixels per dot, every dot still takes the same
// room: no dots one and two pixels wide side by side, only the edges
// between dots softened.
TEST(WindowFrame, EveryDotTakesTheSameRoomAtAnyScale) {
  for (const int width : {700, 960, 1000, 1100, 1279, 1500, 1919}) {
    SCOPED_TRACE(width);
    const int n = 640;
    const pc::Picture p = Stripes(n, 4, true);
    std::vector<uint32_t> f;
    view::ComposeWindowFrame(p, width, 4, view::Aspect::Monitor, f);
    // The area is 4 : 3, so the window's width gives it a height that fits;
    // read the row through the middle of the area.
    view::ComposeWindowFrame(p, width, width * 3 / 4, view::Aspect::Monitor, f);
    const uint32_t* row = f.data() + static_cast<size_t>(width * 3 / 8) * width;
    // Each pixel is a blend of neighbouring dots: of the white dots among
    // them it gives its whiteness to the one on its side of the dot it
    // falls in.
    std::vector<double> cover(n, 0.0);
    for (int x = 0; x < width; ++x) {
      const double at = (x + 0.5) * n / width;
      int dot = static_cast<int>(at);
      if ((dot & 1) == 0) dot += at - dot < 0.5 ? -1 : 1;
      if (dot < 0 || dot >= n) continue;
      cover[dot] += (row[x] & 0xFF) / 255.0;
    }
    double worst = 0;
    for (int dot = 3; dot < n - 2; dot += 2) worst = std::max(worst, std::abs(cover[dot] - double(width) / n));
    EXPECT_LT(worst, 0.3) << "a dot's room differs from " << double(width) / n << " pixels";
  }
}

}  // namespace
