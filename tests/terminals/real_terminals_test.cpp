// ORBVIEW's terminal view in real terminal emulators on a private Xvfb: the
// dialogue's answers come from a file, RETURN (or Ctrl-C) is typed into the
// terminal's window as a user would (xdotool, through the X server), and a
// screenshot of the screen (ImageMagick's import) is compared dot for dot
// with the program's own snapshot at the scale the picture was shown at.
// Sixel colours are percentages, so a channel may be off by a few steps.
//
// Each terminal that is not installed is skipped with a message; the table
// is kept to one or two runs a terminal, as each run takes seconds.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/png_file.h"
#include "tests/common/run_program.h"
#include "tests/common/xvfb.h"

namespace {

using testing_support::PngPicture;
using testing_support::ReadPng;
using testing_support::TempDir;

constexpr char kAnswers[] = "2\n38\n15\n3000\nworld.tlg\n";
constexpr int kColourSlack = 4;     // sixel colours are whole percentages
constexpr auto kPictureWait = std::chrono::seconds(30);
constexpr auto kEndWait = std::chrono::seconds(10);

bool Installed(const std::string& program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (::access((dir + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command; its standard output.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

pid_t Start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// The window of `klass`, once it is mapped.
bool FindWindow(const std::string& klass, std::string& id, Box& box) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    std::istringstream ids(Shell("xdotool search --onlyvisible --class " + Quote(klass) + " 2>/dev/null"));
    std::string line;
    while (std::getline(ids, line)) {
      std::istringstream geometry(Shell("xdotool getwindowgeometry --shell " + line + " 2>/dev/null"));
      Box b;
      for (std::string kv; std::getline(geometry, kv);) {
        const size_t eq = kv.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = kv.substr(0, eq);
        const int v = std::atoi(kv.c_str() + eq + 1);
        if (k == "X") b.x = v;
        if (k == "Y") b.y = v;
        if (k == "WIDTH") b.w = v;
        if (k == "HEIGHT") b.h = v;
      }
      if (b.w > 100 && b.h > 100) {
        id = line;
        box = b;
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

PngPicture Screenshot(const TempDir& dir, const std::string& name) {
  const std::string path = dir.At(name);
  Shell("import -window root " + Quote(path) + " 2>/dev/null");
  return ReadPng(path);
}

bool Lit(uint32_t c) { return ((c >> 16) & 0xFF) > 24 || ((c >> 8) & 0xFF) > 24 || (c & 0xFF) > 24; }

// The box of lit dots of `p` within `area`.
[[maybe_unused]] Box LitBox(const PngPicture& p, const Box& area) {
  int x0 = area.x + area.w, y0 = area.y + area.h, x1 = -1, y1 = -1;
  for (int y = area.y; y < area.y + area.h && y < p.height; ++y)
    for (int x = area.x; x < area.x + area.w && x < p.width; ++x)
      if (Lit(p.At(x, y))) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return Box{};
  return Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
bool Near(uint32_t a, uint32_t b) {
  for (const int s : {0, 8, 16})
    if (std::abs(Channel(a, s) - Channel(b, s)) > kColourSlack) return false;
  return true;
}

// The first lit dot of `p` within `area`, in reading order; false if none.
bool FirstLit(const PngPicture& p, const Box& area, int& fx, int& fy) {
  for (int y = area.y; y < area.y + area.h && y < p.height; ++y)
    for (int x = area.x; x < area.x + area.w && x < p.width; ++x)
      if (Lit(p.At(x, y))) {
        fx = x;
        fy = y;
        return true;
      }
  return false;
}

// Finds the snapshot in the screenshot's `area` (its first lit dot, in
// reading order, is the screen's) and compares it dot for dot at the
// whole scale where its lit dots all match. The picture on the screen may
// hold one thing the snapshot, taken after RETURN, no longer has: the line
// of text that asked for RETURN; so dots black in the snapshot may be lit
// on the screen within one line of text. Returns that scale, or 0 with
// `why` when the picture is not there.
int CompareWithSnapshot(const PngPicture& shot, const Box& area, const PngPicture& snap, std::string& why) {
  int tx = 0, ty = 0, sx = 0, sy = 0;
  if (!FirstLit(snap, Box{0, 0, snap.width, snap.height}, tx, ty)) {
    why = "the snapshot is black";
    return 0;
  }
  if (!FirstLit(shot, area, sx, sy)) {
    why = "the screen shows no picture";
    return 0;
  }
  for (int k = 1; k <= 4; ++k) {
    const int ox = sx - tx * k, oy = sy - ty * k;
    if (ox < 0 || oy < 0 || ox + snap.width * k > shot.width || oy + snap.height * k > shot.height) continue;
    int wrong_lit = 0;
    int extra_top = -1, extra_bottom = -1;
    std::string first;
    for (int y = 0; y < snap.height * k; ++y)
      for (int x = 0; x < snap.width * k; ++x) {
        const uint32_t want = snap.At(x / k, y / k), got = shot.At(ox + x, oy + y);
        if (Near(got, want)) continue;
        if (Lit(want)) {
          if (wrong_lit++ == 0)
            first = "dot (" + std::to_string(x / k) + ", " + std::to_string(y / k) + ") differs";
        } else {
          if (extra_top < 0) extra_top = y;
          extra_bottom = y;
        }
      }
    if (wrong_lit > 0) {
      why += "at scale " + std::to_string(k) + ": " + std::to_string(wrong_lit) + " pixels differ, " + first + "; ";
      continue;
    }
    if (extra_top >= 0 && extra_bottom - extra_top >= 16 * k) {
      why += "at scale " + std::to_string(k) + ": dots lit that the snapshot has black, rows " +
             std::to_string(extra_top / k) + " to " + std::to_string(extra_bottom / k) + "; ";
      continue;
    }
    return k;
  }
  if (why.empty()) why = "the picture does not fit on the screen at any scale";
  return 0;
}

struct Terminal {
  const char* name;
  const char* program;  // installed, or the case is skipped
  const char* klass;    // its window's class
  std::vector<std::string> argv;  // the command follows
  std::vector<std::pair<std::string, std::string>> env;
  int rows;             // lines of text, for the status line's band
  int scale;            // the whole scale the picture must be shown at; 0 any
};

const Terminal kTerminals[] = {
    {"xterm as a VT340", "xterm", "xterm",
     {"xterm", "-ti", "vt340", "-b", "0", "-bg", "black", "-fg", "white", "-fn", "10x20", "-geometry",
      "100x30+0+0", "-e"},
     {}, 30, 1},
    // 140 x 40 cells of 10 x 20 pixels: scale 2 (1280 x 700) is past
    // xterm's default sixel limit of 1000 x 800, so scale 1.
    {"xterm as a VT340, picture past its sixel limit", "xterm", "xterm",
     {"xterm", "-ti", "vt340", "-b", "0", "-bg", "black", "-fg", "white", "-fn", "10x20", "-geometry",
      "140x40+0+0", "-e"},
     {}, 40, 1},
    {"xterm as a VT340, sixel limit raised", "xterm", "xterm",
     {"xterm", "-ti", "vt340", "-xrm", "XTerm*maxGraphicSize: 2000x2000", "-b", "0", "-bg", "black", "-fg",
      "white", "-fn", "10x20", "-geometry", "140x40+0+0", "-e"},
     {}, 40, 2},
    {"mlterm", "mlterm", "mlterm", {"mlterm", "--geometry=100x30+0+0", "--sb=false", "--bg=black", "--fg=white", "-e"}, {}, 30, 0},
    {"kitty on software rendering", "kitty", "kitty",
     {"kitty", "--config", "NONE", "-o", "initial_window_width=1000", "-o", "initial_window_height=700", "-o",
      "remember_window_size=no", "-o", "window_padding_width=0"},
     {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, 0, 0},
};

class RealTerminals : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"xdotool", "import"})
      if (!Installed(tool)) missing_ = std::string(tool) + " is not installed";
    if (missing_.empty()) {
      xvfb_ = StartXvfb("1920x1200x24", /*keep_between_clients=*/true);
      if (xvfb_ < 0) missing_ = "Xvfb did not start";
    }
  }
  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
  }

  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    std::filesystem::copy_file(TERRALOG_WORLD_MAP, dir_.At("world.tlg"));
    dir_.Write("answers", kAnswers);
  }

  // The script the terminal runs: ORBVIEW in its terminal view, its exit
  // status and the terminal's modes before and after, then a pause so the
  // window stays for a look.
  std::string Script(const std::string& environment = "") {
    const std::string d = Quote(dir_.path().string());
    dir_.Write("run.sh", "#!/bin/sh\ntrap true INT\ncd " + d + "\nstty -g > modes-before\nstty size > size\n" +
                             "TERRALOG_SCREEN=terminal TERRALOG_SNAPSHOT=snap.png " + environment + " " +
                             Quote(ORBVIEW_EXE) + " < answers 2> err\necho $? > status.new\n" +
                             "stty -g > modes-after\nmv status.new status\nsleep 60\n");
    std::filesystem::permissions(dir_.At("run.sh"), std::filesystem::perms::owner_all);
    return dir_.At("run.sh");
  }

  // The screen, once the picture is on it and has not changed for a
  // second; the picture's lit dots must cover at least a hundred pixels.
  PngPicture StillScreen(const Box& area) {
    PngPicture last;
    const auto until = std::chrono::steady_clock::now() + kPictureWait;
    int same = 0;
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      PngPicture now = Screenshot(dir_, "screen.png");
      if (!now.ok) continue;
      const Box lit = LitBox(now, area);
      if (last.ok && now.rgb == last.rgb && lit.w * lit.h >= 100) {
        if (++same >= 2) return now;
      } else {
        same = 0;
      }
      last = std::move(now);
    }
    return last;
  }

  void Type(const std::string& window, const std::string& keys) {
    Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --delay 50 " + keys);
  }

  bool Ended() {
    const auto until = std::chrono::steady_clock::now() + kEndWait;
    while (std::chrono::steady_clock::now() < until) {
      if (dir_.Exists("status")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  static pid_t xvfb_;
  static std::string missing_;
  TempDir dir_;
};
pid_t RealTerminals::xvfb_ = -1;
std::string RealTerminals::missing_;

TEST_F(RealTerminals, EachShowsTheExactPictureAndEndsOnReturn) {
  for (const Terminal& t : kTerminals) {
    SCOPED_TRACE(t.name);
    if (!Installed(t.program)) {
      std::printf("[  SKIPPED ] %s: %s is not installed\n", t.name, t.program);
      continue;
    }
    for (const char* f : {"status", "snap.png", "size"}) std::filesystem::remove(dir_.At(f));
    std::vector<std::string> argv = t.argv;
    argv.push_back(Script());
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start(argv, t.env);
    std::string window;
    Box box;
    ASSERT_TRUE(FindWindow(t.klass, window, box)) << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int rows = t.rows;
    if (rows == 0) rows = std::atoi(dir_.Read("size").c_str());
    const int band = rows > 0 ? (box.h + rows - 1) / rows : box.h / 10;
    const Box area{box.x, box.y, box.w, box.h - band};
    const PngPicture shot = StillScreen(area);
    Type(window, "Return");
    const bool ended = Ended();
    EXPECT_TRUE(ended) << "RETURN did not end the program; its errors: " << dir_.Read("err");
    if (ended) {
      EXPECT_EQ(dir_.Read("status"), "0\n") << dir_.Read("err");
      EXPECT_EQ(dir_.Read("modes-after"), dir_.Read("modes-before")) << "the terminal's modes are not restored";
      const PngPicture snap = ReadPng(dir_.At("snap.png"));
      ASSERT_TRUE(snap.ok) << snap.error;
      std::string why;
      const int k = CompareWithSnapshot(shot, area, snap, why);
      EXPECT_NE(k, 0) << why;
      if (t.scale != 0 && k != 0) {
        EXPECT_EQ(k, t.scale) << "the picture was not shown at the largest scale that fits";
      }
    }
    Stop(pid);
    std::printf("[     COST ] %s: %.1f s\n", t.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// Ctrl-C while the picture shows: the program ends by the signal and the
// terminal has its modes back.
TEST_F(RealTerminals, CtrlCGivesTheTerminalBack) {
  if (!Installed("xterm")) GTEST_SKIP() << "xterm is not installed";
  const Terminal& t = kTerminals[0];
  std::vector<std::string> argv = t.argv;
  argv.push_back(Script());
  const pid_t pid = Start(argv, t.env);
  std::string window;
  Box box;
  ASSERT_TRUE(FindWindow(t.klass, window, box));
  StillScreen(Box{box.x, box.y, box.w, box.h - box.h / t.rows});
  Type(window, "ctrl+c");
  ASSERT_TRUE(Ended()) << "Ctrl-C did not end the program";
  EXPECT_EQ(dir_.Read("status"), "130\n");
  EXPECT_EQ(dir_.Read("modes-after"), dir_.Read("modes-before"));
  Stop(pid);
}

}  // namespace

namespace {

// ORBVIEW in tmux inside xterm: pictures passed through where tmux allows
// it, else symbols; either way the status line is readable in tmux's own
// screen, the pane's title is the one it had, and tmux's screen is back to
// normal afterwards.
TEST_F(RealTerminals, InsideTmuxPassThroughOrSymbolsAndLeaveTmuxAsItWas) {
  if (!Installed("xterm") || !Installed("tmux")) GTEST_SKIP() << "xterm or tmux is not installed";
  for (const bool passthrough : {true, false}) {
    SCOPED_TRACE(passthrough ? "allow-passthrough on" : "allow-passthrough off");
    for (const char* f : {"status", "snap.png"}) std::filesystem::remove(dir_.At(f));
    const std::string socket = "terralog-test-" + std::to_string(::getpid()) + (passthrough ? "-on" : "-off");
    const std::string tmux = "tmux -L " + socket + " ";
    dir_.Write("tmux.conf", std::string("set -g status off\nset -g allow-passthrough ") +
                                (passthrough ? "on" : "off") + "\n");
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> argv = {"xterm", "-ti", "vt340", "-b", "0", "-bg", "black", "-fg", "white", "-fn",
                                           "10x20", "-geometry", "100x30+0+0", "-e", "tmux", "-L", socket, "-f",
                                           dir_.At("tmux.conf"), "new-session", Script()};
    const pid_t pid = Start(argv, {});
    std::string window;
    Box box;
    ASSERT_TRUE(FindWindow("xterm", window, box));
    const Box area{box.x, box.y, box.w, box.h - box.h / 30};
    const PngPicture shot = StillScreen(area);
    const std::string title = Shell(tmux + "display -p '#{pane_title}'");
    const std::string pane = Shell(tmux + "capture-pane -p");
    const size_t last = pane.find_last_not_of("\n ");
    const size_t line = pane.rfind('\n', last);
    EXPECT_EQ(pane.substr(line == std::string::npos ? 0 : line + 1, last - (line == std::string::npos ? 0 : line + 1) + 1),
              "RETURN ends the picture");
    Type(window, "Return");
    ASSERT_TRUE(Ended()) << dir_.Read("err");
    EXPECT_EQ(dir_.Read("status"), "0\n") << dir_.Read("err");
    EXPECT_EQ(Shell(tmux + "display -p '#{pane_title}'"), title) << "the pane's title changed";
    EXPECT_EQ(title.find("Gi="), std::string::npos) << title;
    EXPECT_EQ(Shell(tmux + "display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    EXPECT_EQ(dir_.Read("modes-after"), dir_.Read("modes-before"));
    if (passthrough) {
      const PngPicture snap = ReadPng(dir_.At("snap.png"));
      ASSERT_TRUE(snap.ok) << snap.error;
      std::string why;
      EXPECT_EQ(CompareWithSnapshot(shot, area, snap, why), 1) << why;
    } else {
      int x = 0, y = 0;
      EXPECT_TRUE(FirstLit(shot, area, x, y)) << "no symbols on the screen";
    }
    Shell(tmux + "kill-server 2>/dev/null");
    Stop(pid);
    std::printf("[     COST ] tmux in xterm, passthrough %s: %.1f s\n", passthrough ? "on" : "off",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace
