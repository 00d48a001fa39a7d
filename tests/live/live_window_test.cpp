// The live view in a real window on a private X server: keys and a mouse
// drag from the X server's test input move the view, the title shows the
// answers, and the end leaves the last frame as the plain run draws it.
#include <gtest/gtest.h>

// GCC 12 warns of overlapping copies in "text" + std::string where there
// are none (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"
// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/png_file.h"
#include "tests/common/run_program.h"
#include "tests/common/xvfb.h"
#include "tests/view/x_client.h"

extern char** environ;

namespace {

using testing_support::ReadPng;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;

class LiveWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = StartXvfb(); }
  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
  }
  void SetUp() override {
    if (xvfb_ <= 0) GTEST_SKIP() << "no Xvfb";
    std::filesystem::copy_file(TERRALOG_WORLD_MAP, dir_.At("world.tlg"));
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the program in a window, its standard input at its end (keys
  // come from the window only) and standard error in err.txt.
  void Start(const std::vector<std::string>& args) {
    ::setenv("TERRALOG_SCREEN", "window", 1);
    ::setenv("TERRALOG_SNAPSHOT", dir_.At("live.png").c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, dir_.At("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {ORBVIEW_EXE, "--live"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    ASSERT_EQ(posix_spawn(&pid_, ORBVIEW_EXE, &fa, nullptr, argv.data(), environ), 0);
    std::filesystem::current_path(cwd);
    posix_spawn_file_actions_destroy(&fa);
    ::unsetenv("TERRALOG_SCREEN");
    ::unsetenv("TERRALOG_SNAPSHOT");
  }

  // The window's title once it is `want`, waiting up to ten seconds.
  std::string TitleBecomes(XClient& x, Window w, const std::string& want) {
    std::string t;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      t = x.Title(w);
      if (t == want) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return t;
  }
  std::string TitleChanges(XClient& x, Window w, const std::string& from) {
    std::string t;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      t = x.Title(w);
      if (t != from) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return t;
  }

  int WaitExit() {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  static inline pid_t xvfb_ = -1;
  TempDir dir_;
  pid_t pid_ = -1;
};

void Key(Display* d, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XSync(d, False);
}

TEST_F(LiveWindow, KeysAndADragMoveTheViewAndTheTitleFollows) {
  Start({"--display", "2", "--lat", "38", "--lon", "15", "--altitude", "3000", "--map", "world.tlg"});
  XClient x;
  ASSERT_TRUE(x.ok());
  const Window w = x.WindowOf(pid_);
  ASSERT_NE(w, 0u);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(TitleBecomes(x, w, "orbview: 38.0 N 15.0 E 3000 nm, display 2"),
            "orbview: 38.0 N 15.0 E 3000 nm, display 2");
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  Key(d, XK_Up);
  EXPECT_EQ(TitleBecomes(x, w, "orbview: 49.6 N 15.0 E 3000 nm, display 2"),
            "orbview: 49.6 N 15.0 E 3000 nm, display 2");

  // A drag to the right, in the globe's middle: the view goes west.
  int wx = 0, wy = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &wx, &wy, &child);
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  const int cx = wx + a.width / 2, cy = wy + a.height / 2;
  XTestFakeMotionEvent(d, -1, cx, cy, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  for (int step = 1; step <= 10; ++step) XTestFakeMotionEvent(d, -1, cx + 8 * step, cy, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XSync(d, False);
  const std::string dragged = TitleChanges(x, w, "orbview: 49.6 N 15.0 E 3000 nm, display 2");
  double lat = 0, lon = 0;
  char ns = 0, ew = 0;
  ASSERT_EQ(std::sscanf(dragged.c_str(), "orbview: %lf %c %lf %c", &lat, &ns, &lon, &ew), 4) << dragged;
  if (ew == 'W') lon = -lon;
  EXPECT_LT(lon, 15) << dragged;
  EXPECT_GT(lon, -90) << dragged;

  Key(d, XK_q);
  XCloseDisplay(d);
  EXPECT_EQ(WaitExit(), 0);
  TempDir& dir = dir_;
  std::string err = dir.Read("err.txt");
  while (!err.empty() && err.back() == '\n') err.pop_back();
  const std::string line = err.substr(err.rfind('\n') + 1);
  // The plain run of the line the program ends with draws its last frame.
  const std::string head = "printf '", tail = "' | orbview";
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  std::string input = line.substr(head.size(), line.size() - head.size() - tail.size());
  for (size_t i; (i = input.find("\\n")) != std::string::npos;) input.replace(i, 2, "\n");
  RunOptions o;
  o.env = {{"TERRALOG_SCREEN", "none"}, {"TERRALOG_SNAPSHOT", dir.At("plain.png")}};
  ASSERT_EQ(RunProgram(ORBVIEW_EXE, dir.path(), input, o).status, 0);
  EXPECT_TRUE(ReadPng(dir.At("live.png")).rgb == ReadPng(dir.At("plain.png")).rgb) << line;
}

}  // namespace
