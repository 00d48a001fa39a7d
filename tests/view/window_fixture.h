#pragma once
// A fixture for tests of the window view: Xvfb on a free display for the
// suite, TERRALOG_SCREEN=window, and stdin at its end (as a piped stdin is
// once the dialogue has read it).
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

#include "pc/pc.h"
#include "tests/common/xvfb.h"

// Starts Xvfb on a free display for the suite (once per process tree: a
// re-executed death test child finds it running).
class WindowView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("TERRALOG_TEST_XVFB") != nullptr) return;
    xvfb_ = StartXvfb();
    if (xvfb_ < 0) return;
    ::setenv("TERRALOG_TEST_XVFB", "1", 1);
  }
  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
      ::unsetenv("TERRALOG_TEST_XVFB");
    }
  }
  void SetUp() override {
    if (std::getenv("TERRALOG_TEST_XVFB") == nullptr) GTEST_SKIP() << "no Xvfb";
    ::setenv("TERRALOG_SCREEN", "window", 1);
    saved_stdin_ = ::dup(0);
    const int null = ::open("/dev/null", O_RDONLY);  // a piped stdin at its end
    ::dup2(null, 0);
    ::close(null);
    __fpurge(stdin);
    std::clearerr(stdin);
    pc::Reset();
  }
  void TearDown() override {
    pc::Reset();
    ::setenv("TERRALOG_SCREEN", "none", 1);
    if (saved_stdin_ >= 0) {
      ::dup2(saved_stdin_, 0);
      ::close(saved_stdin_);
      __fpurge(stdin);
      std::clearerr(stdin);
    }
  }
  static void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }
  static void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    SDL_PushEvent(&e);
  }
  static inline pid_t xvfb_ = -1;
  int saved_stdin_ = -1;
};

