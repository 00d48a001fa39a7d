// The live view in the terminal view, on a pseudo-terminal: the readout on
// the last line, a key from the terminal moving the view, and the end
// giving the terminal back before the plain run's line is written.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/run_program.h"

namespace {

using testing_support::TempDir;

class Pty {
 public:
  ~Pty() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool Start(const std::string& dir, const std::vector<std::string>& args, const char* mode = "symbols") {
    testing_support::Launch l;
    l.args = args;
    l.env = {{"TERRALOG_SCREEN", "terminal"}, {"TERRALOG_TERMINAL", mode},
             {"TERM", "xterm-256color"}, {"TERRALOG_SNAPSHOT", std::nullopt}};
    l.pty = true;
    pid_ = testing_support::StartProgram(ORBVIEW_EXE, dir, l, &master_);
    return pid_ > 0;
  }
  // Reads until the output holds `want` (true) or ten seconds pass.
  bool ReadUntil(const std::string& want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out_.find(want) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{.fd = master_, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[65536];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      out_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void Type(const std::string& s) { ASSERT_EQ(::write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // The exit status once the program has ended, reading its output
  // meanwhile; -1 if it is still running after ten seconds.
  int Wait() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{.fd = master_, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, 20) > 0) {
        char buf[65536];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) out_.append(buf, static_cast<size_t>(n));
      }
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        for (char buf[65536];;) {  // what it wrote last
          pollfd q{.fd = master_, .events = POLLIN, .revents = 0};
          if (::poll(&q, 1, 0) <= 0) break;
          const ssize_t n = ::read(master_, buf, sizeof buf);
          if (n <= 0) break;
          out_.append(buf, static_cast<size_t>(n));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  const std::string& out() const { return out_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_;
};

TEST(LiveTerminal, TheLastLineShowsTheAnswersAndKeysMoveTheView) {
  TempDir dir;
  std::filesystem::copy_file(TERRALOG_WORLD_MAP, dir.At("world.tlg"));
  Pty t;
  ASSERT_TRUE(t.Start(dir.path().string(), {"--live", "--display", "2", "--lat", "38", "--lon", "15",
                                            "--altitude", "3000", "--map", "world.tlg"}));
  ASSERT_TRUE(t.ReadUntil("orbview: 38.0 N 15.0 E 3000 nm, display 2")) << t.out();
  t.Type("\x1b[A");  // Up, as a terminal sends it
  ASSERT_TRUE(t.ReadUntil("orbview: 49.6 N 15.0 E 3000 nm, display 2")) << t.out();
  t.Type("q");
  EXPECT_EQ(t.Wait(), 0) << t.out();
  const std::string& out = t.out();
  const size_t left = out.rfind("\x1b[?1049l");  // the main screen back
  const size_t line = out.rfind("printf '2\\n49.6\\n15\\n3000\\nworld.tlg\\n' | orbview");
  ASSERT_NE(left, std::string::npos) << out;
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_LT(left, line) << "the plain run's line is written on the main screen";
}

// 1000 keys at once: each frame takes every key that has come, and a frame
// that keys overtake is dropped, so a few frames are drawn, not one a key,
// and the last one shown is the newest state, its readout with it.
TEST(LiveTerminal, ABurstOfKeysDrawsAFewFramesAndEndsOnTheNewestState) {
  TempDir dir;
  std::filesystem::copy_file(TERRALOG_WORLD_MAP, dir.At("world.tlg"));
  const std::vector<std::string> args = {"--live", "--display", "2", "--lat", "38", "--lon", "15",
                                         "--altitude", "3000", "--map", "world.tlg"};
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += "\x1b[C";  // Right, as a terminal sends it
  // What the keys come to, from the same keys without a view.
  testing_support::RunOptions o;
  o.args = args;
  o.env = {{"TERRALOG_SCREEN", "none"}, {"TERRALOG_SNAPSHOT", std::nullopt}};
  std::string keys;
  for (int i = 0; i < 1000; ++i) keys += std::string("\0M", 2);
  const testing_support::RunResult none = testing_support::RunProgram(ORBVIEW_EXE, dir.path(), keys + "q", o);
  ASSERT_EQ(none.status, 0) << none.err;
  const size_t nl = none.err.rfind('\n', none.err.size() - 2);
  const std::string plain_line = none.err.substr(nl == std::string::npos ? 0 : nl + 1);
  double lon = 0;
  ASSERT_EQ(std::sscanf(plain_line.c_str(), "printf '2\\n38\\n%lf", &lon), 1) << plain_line;
  char readout[96];
  std::snprintf(readout, sizeof readout, "orbview: 38.0 N %.1f %c 3000 nm, display 2", std::fabs(lon),
                lon < 0 ? 'W' : 'E');

  Pty t;
  ASSERT_TRUE(t.Start(dir.path().string(), args, "kitty"));
  ASSERT_TRUE(t.ReadUntil("orbview: 38.0 N 15.0 E 3000 nm, display 2")) << t.out();
  const size_t from = t.out().size();
  t.Type(burst);
  ASSERT_TRUE(t.ReadUntil(readout)) << "never showed " << readout;
  t.Type("q");
  EXPECT_EQ(t.Wait(), 0);
  const std::string after = t.out().substr(from);
  size_t frames = 0;
  for (size_t at = after.find("\x1b_Ga=T"); at != std::string::npos; at = after.find("\x1b_Ga=T", at + 1)) ++frames;
  EXPECT_GE(frames, 1u);
  EXPECT_LE(frames, 10u) << "a frame for each of many keys";
  // Nothing after the newest state's readout but the end.
  const size_t last = after.rfind("orbview: ");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(after.compare(last, std::strlen(readout), readout), 0) << after.substr(last, 60);
  EXPECT_NE(after.find(plain_line.substr(0, plain_line.size() - 1)), std::string::npos) << plain_line;
}

}  // namespace
