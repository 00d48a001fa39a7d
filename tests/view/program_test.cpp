// Whole program runs through the emulated PC's views and snapshot. The
// window, on a private Xvfb, seen and handled from a second X client: it
// is never an invisible window (no desktop display: the error report before
// anything is drawn), its title names the program and display, its picture
// has the chosen shape and whole pixels per dot, and a window closed,
// destroyed or cut off from its display ends the program cleanly with its
// terminal given back. The snapshot never lands on the map data file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/png_file.h"
#include "tests/common/run_program.h"
#include "tests/common/xvfb.h"
#include "tests/view/x_client.h"

namespace {

using testing_support::TempDir;

struct Program {
  const char* exe;
  const char* name;
  const char* dialogue;  // the answers up to the start of graphics
};
const Program kOrbview{ORBVIEW_EXE, "orbview", "2\n38\n15\n3000\nworld.tlg\n"};
const Program kPrograms[] = {
    kOrbview,
    {ORBVIEW_SOFTFP_EXE, "orbview-softfp", "2\n38\n15\n3000\nworld.tlg\n"},
    {BOXMAP_EXE, "boxmap", "2\nworld.tlg\n72\n34\n40\n-12\n"},
    {BOXMAP_SOFTFP_EXE, "boxmap-softfp", "2\nworld.tlg\n72\n34\n40\n-12\n"},
};

// One run of a program with a new terminal as its controlling terminal and
// standard input (the answers are typed on it), standard output on a pipe
// (the bell says the map is complete) and standard error in a file.
class ProgramRun {
 public:
  // env: name and value (nullptr: unset) for the program's environment.
  // Without `terminal` the program has no controlling terminal (its
  // standard input is a terminal all the same).
  ProgramRun(const Program& p, const TempDir& dir, const std::vector<std::pair<const char*, const char*>>& env,
      bool sigint_ignored = false, bool terminal = true)
      : err_path_(dir.At(".stderr")) {
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    ::tcgetattr(slave, &before);
    int pipe_out[2];
    if (::pipe(pipe_out) != 0) std::abort();
    pid = ::fork();
    if (pid == 0) {
      ::setsid();
      if (terminal) ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(pipe_out[1], 1);
      ::dup2(::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
      for (const auto& [name, value] : env) {
        if (value == nullptr) ::unsetenv(name);
        else ::setenv(name, value, 1);
      }
      std::signal(SIGINT, sigint_ignored ? SIG_IGN : SIG_DFL);
      ::execl(p.exe, p.exe, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    slave_ = slave;
    ::close(pipe_out[1]);
    out_ = pipe_out[0];
    Type(p.dialogue);
  }
  ~ProgramRun() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
    ::close(out_);
  }

  void Type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) < 0) std::abort();
  }

  // Reads standard output until the bell, or its end; true at the bell.
  bool WaitForBell(int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      Drain();  // the typed answers echo on the terminal
      pollfd p{.fd = out_, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      out.append(buf, static_cast<size_t>(n));
      if (out.find('\a') != std::string::npos) return true;
    }
    return false;
  }

  // The exit status (128 + signal), or -1 if the program had not ended
  // within `seconds` (it is then killed).
  int Wait(int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int ws = 0;
    for (;;) {
      Drain();
      const pid_t r = ::waitpid(pid, &ws, WNOHANG);
      if (r == pid) break;
      if (std::chrono::steady_clock::now() >= end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
    ::tcgetattr(slave_, &after);
    char buf[4096];
    for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }

  std::string Err() const {
    std::ifstream in(err_path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  pid_t pid = -1;
  std::string out;     // standard output
  std::string screen;  // what appeared on the terminal
  termios before{}, after{};

 private:
  void Drain() {
    pollfd p{.fd = master_, .events = POLLIN, .revents = 0};
    char buf[4096];
    for (ssize_t n; ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && (n = ::read(master_, buf, sizeof buf)) > 0;)
      screen.append(buf, static_cast<size_t>(n));
  }
  std::string err_path_;
  int master_ = -1, slave_ = -1, out_ = -1;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class WindowProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = StartXvfb();
    if (xvfb_ > 0) display_ = std::getenv("DISPLAY");
  }
  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
  }
  void SetUp() override {
    std::filesystem::create_symlink(TERRALOG_WORLD_MAP, dir_.At("world.tlg"));
  }
  void NeedXvfb() {
    if (xvfb_ <= 0) GTEST_SKIP() << "no Xvfb";
  }
  // The environment of a window run on the private server.
  std::vector<std::pair<const char*, const char*>> WindowEnv(const char* aspect = "square") {
    return {{"DISPLAY", display_.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr},
            {"TERRALOG_SCREEN", "window"}, {"TERRALOG_ASPECT", aspect},
            {"TERRALOG_SNAPSHOT", snapshot_.c_str()}};
  }
  // Waits for the map to be drawn; the program's window then, or 0.
  static Window DrawnWindow(ProgramRun& run, XClient& x) {
    if (!run.WaitForBell()) {
      ADD_FAILURE() << "the map was not drawn: " << run.Err();
      return 0;
    }
    if (!x.ok()) {
      ADD_FAILURE() << "no connection to the X server";
      return 0;
    }
    return x.WindowOf(run.pid);
  }
  static inline pid_t xvfb_ = -1;
  static inline std::string display_;
  TempDir dir_;
  std::string snapshot_ = dir_.At("shown.png");
};

// A display that takes the connection and never answers: a listener on a
// loopback port of the X displays that accepts nothing itself (the kernel
// completes the connection) and says nothing.
class SilentDisplay {
 public:
  SilentDisplay() {
    for (int n = 150; n < 400 && fd_ < 0; ++n) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(6000 + n));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0) {
        fd_ = fd;
        name_ = "127.0.0.1:" + std::to_string(n);
      } else {
        ::close(fd);
      }
    }
  }
  ~SilentDisplay() {
    if (fd_ >= 0) ::close(fd_);
  }
  const char* name() const { return name_.c_str(); }

 private:
  int fd_ = -1;
  std::string name_ = ":986";
};

// One rule for every view asked for by name: one that cannot be opened (no
// desktop display, no controlling terminal) ends the program with the
// error report, status 1, before anything is drawn.
TEST_F(WindowProgram, AViewAskedForThatCannotOpenFailsBeforeAnythingIsDrawn) {
  const SilentDisplay silent;
  const struct {
    const char* screen;
    const char* what;
    const char* display;
    bool terminal;
    bool every_program;
    const char* why;  // in the report
  } cases[] = {{"window", "unset", nullptr, true, true, "DISPLAY"},
               {"window", "empty", "", true, true, "DISPLAY"},
               {"window", "unreachable", ":987", true, true, ":987"},
               {"window", "silent", silent.name(), true, false, silent.name()},
               {"terminal", "unset", nullptr, false, true, "no controlling terminal"}};
  for (const Program& p : kPrograms)
    for (const auto& c : cases) {
      if (!c.every_program && &p != &kPrograms[0]) continue;
      SCOPED_TRACE(std::string(p.name) + ", " + c.screen + ", DISPLAY " + c.what);
      ProgramRun run(p, dir_,
              {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr},
               {"TERRALOG_SCREEN", c.screen}, {"TERRALOG_SNAPSHOT", snapshot_.c_str()}},
              false, c.terminal);
      EXPECT_EQ(run.Wait(), 1);
      const std::string err = run.Err();
      EXPECT_EQ(err.rfind(std::string(p.name) + ": cannot open the " + c.screen + " view: ", 0), 0u)
          << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
      EXPECT_NE(err.find(c.why), std::string::npos) << err;
      EXPECT_EQ(run.out.find('\a'), std::string::npos) << "the map was drawn";
      EXPECT_FALSE(dir_.Exists("shown.png"));
      EXPECT_TRUE(SameModes(run.before, run.after));
    }
}

TEST_F(WindowProgram, AutoWithoutADesktopDisplayIsTheTerminalViewOrNothing) {
  const SilentDisplay silent;
  const char* displays[] = {nullptr, "", ":987", silent.name()};
  for (const char* display : displays)
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string("DISPLAY ") + (display == nullptr ? "unset" : display) +
                   (terminal ? ", a terminal" : ", no controlling terminal"));
      ProgramRun run(kOrbview, dir_,
                     {{"DISPLAY", display}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr},
                      {"TERRALOG_SCREEN", "auto"}, {"TERRALOG_SNAPSHOT", snapshot_.c_str()}},
                     false, terminal);
      ASSERT_TRUE(run.WaitForBell());
      run.Type("\r");
      EXPECT_EQ(run.Wait(), 0) << run.Err();
      EXPECT_EQ(run.screen.find("\x1b[?1049h") != std::string::npos, terminal)
          << "the terminal view (on the terminal's alternate screen)";
      EXPECT_TRUE(dir_.Exists("shown.png"));
      std::filesystem::remove(snapshot_);
    }
}

// The bounding box of the rim's colour (light cyan, or mostly it where the
// edge is blended) in the window's picture.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
Box RimBox(const XClient::Image& img) {
  Box b;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t c = img.at(x, y);
      if ((c >> 16) < 0x40 && ((c >> 8) & 0xFF) >= 0x55 && (c & 0xFF) >= 0x55) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
    }
  return b;
}

TEST_F(WindowProgram, SquareDotsAreWholePixelsAndTheGlobeIsRound) {
  NeedXvfb();
  ProgramRun run(kOrbview, dir_, WindowEnv("square"));
  XClient x;
  const Window w = DrawnWindow(run, x);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(x.Title(w), "orbview: 640 x 350, 16 colours");
  x.Resize(w, 1280, 700);  // two pixels a dot each way
  const XClient::Image img = x.SettledImage(w);
  run.Type("\r");
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 700);
  // Every dot is a block of 2 x 2 pixels of one colour, and the blocks are
  // the snapshot's dots (but for the closing message, shown while waiting).
  const testing_support::PngPicture shot = testing_support::ReadPng(snapshot_);
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 350);
  int uneven = 0, different = 0;
  for (int y = 0; y < 350; ++y)
    for (int i = 0; i < 640; ++i) {
      const uint32_t c = img.at(2 * i, 2 * y);
      if (img.at(2 * i + 1, 2 * y) != c || img.at(2 * i, 2 * y + 1) != c || img.at(2 * i + 1, 2 * y + 1) != c)
        ++uneven;
      if (c != shot.At(i, y)) ++different;
    }
  EXPECT_EQ(uneven, 0);
  EXPECT_LT(different, 22 * 8 * 8) << "more than the message differs";
  const Box rim = RimBox(img);
  EXPECT_LE(std::abs(rim.width() - rim.height()), 1) << rim.width() << " x " << rim.height();
  EXPECT_GT(rim.height(), 650);
}

TEST_F(WindowProgram, TheMonitorsShapeIsFourByThree) {
  NeedXvfb();
  ProgramRun run(kOrbview, dir_, WindowEnv("monitor"));
  XClient x;
  const Window w = DrawnWindow(run, x);
  ASSERT_NE(w, 0u);
  const XClient::Image img = x.SettledImage(w);
  run.Type("\r");
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  // The window has the screen's shape; the globe, round in dots, is as much
  // taller than wide as a dot of 640 x 350 on a 4:3 screen.
  EXPECT_NEAR(img.width * 3.0 / (img.height * 4.0), 1.0, 0.01) << img.width << " x " << img.height;
  const Box rim = RimBox(img);
  const double dot = (3.0 / 350) / (4.0 / 640);
  EXPECT_NEAR(static_cast<double>(rim.height()) / rim.width(), dot, 0.015 * dot)
      << rim.width() << " x " << rim.height();
}

TEST_F(WindowProgram, AWindowClosedOrDestroyedIsTheBreakAndALostDisplayAnError) {
  NeedXvfb();
  enum class Doing { Close, Destroy, Kill };
  const struct {
    const char* what;
    Doing doing;
    bool sigint_ignored;
    int status;
  } cases[] = {
      {"closed", Doing::Close, false, 128 + SIGINT},
      {"closed, SIGINT ignored", Doing::Close, true, 128 + SIGINT},
      {"destroyed (xdotool windowclose)", Doing::Destroy, false, 128 + SIGINT},
      {"destroyed, SIGINT ignored", Doing::Destroy, true, 128 + SIGINT},
      {"its client killed (xdotool windowkill)", Doing::Kill, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run(kOrbview, dir_, WindowEnv(), c.sigint_ignored);
    XClient x;
    const Window w = DrawnWindow(run, x);
    ASSERT_NE(w, 0u);
    switch (c.doing) {
      case Doing::Close: x.AskToClose(w); break;
      case Doing::Destroy: x.Destroy(w); break;
      case Doing::Kill: x.KillOwner(w); break;
    }
    EXPECT_EQ(run.Wait(), c.status) << run.Err();
    EXPECT_TRUE(SameModes(run.before, run.after)) << "the terminal was not given back";
    const std::string err =
        c.doing == Doing::Kill ? "orbview: lost the connection to the display \"" + display_ + "\"\n" : "";
    EXPECT_EQ(run.Err(), err);
  }
}

TEST(SnapshotProgram, IsNeverWrittenOverTheMapDataFile) {
  for (const Program& p : {kPrograms[0], kPrograms[2]})
    for (const char* target : {"world.tlg", "./world.tlg", "link.png"}) {
      SCOPED_TRACE(std::string(p.name) + ", TERRALOG_SNAPSHOT=" + target);
      TempDir dir;
      std::filesystem::copy_file(TERRALOG_WORLD_MAP, dir.At("world.tlg"));
      std::filesystem::create_symlink("world.tlg", dir.At("link.png"));
      const std::string map = dir.Read("world.tlg");
      ProgramRun run(p, dir, {{"TERRALOG_SCREEN", "none"}, {"TERRALOG_SNAPSHOT", target}});
      ASSERT_TRUE(run.WaitForBell());
      run.Type("\r");
      EXPECT_EQ(run.Wait(), 1);
      EXPECT_EQ(run.Err(), std::string(p.name) + ": cannot write snapshot \"" + target +
                               "\": the program reads that file\n");
      EXPECT_TRUE(dir.Read("world.tlg") == map) << "the map data file was changed";
    }
}

}  // namespace
