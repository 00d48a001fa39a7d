// The terminal view under a pseudo-terminal that is the program's
// controlling terminal while its stdin is a file at its end: the picture
// appears in half blocks, the user's RETURN (not the end of stdin) ends the
// wait, and the terminal is given back exactly after a normal end, the
// break key and an exit in graphics, with what was reported meanwhile on
// standard error shown after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/internal.h"
#include "pc/pc.h"

namespace {

enum class Body {
  ReadUntilReturn,
  ReadForever,
  ExitInGraphics,
  ConsoleTextThenRead,
  StdinIsTheTerminal,  // read until RETURN with stdin on the terminal too
};

struct TerminalRun {
  std::string output;
  int status = 0;
  termios before{}, after{};
};

// Fills the 320-dot screen with value 2 of palette 1: magenta AA00AA.
void DrawMagenta() {
  pc::Out(pc::kColourSelect, 0x20);
  pc::Out(pc::kModeControl, 0x0A);
  for (uint16_t off = 0; off < 0x4000; ++off) pc::Poke(0xB800, off, 0xAA);
}

[[noreturn]] void Child(Body body) {
  pc::Reset();
  DrawMagenta();
  pc::EnteringGraphics();
  if (body == Body::ExitInGraphics) {
    // An error report made on the picture's screen is seen once it is gone.
    std::fputs("boxmap: cannot open the map data file\n", stderr);
    std::exit(1);
  }
  if (body == Body::ConsoleTextThenRead) pc::DosWriteString("\x1bx5$");  // the Z-100's "hide the cursor"
  // The console reads that terminal then; the view does not read it as well.
  if (body == Body::StdinIsTheTerminal && pc::PresenterKeyFd() >= 0) std::exit(7);
  std::string keys;
  for (;;) {
    const int k = pc::DosReadKey();
    keys += ' ';
    keys += std::to_string(k);
    if (k == 13 && body != Body::ReadForever) break;
  }
  pc::LeavingGraphics();
  std::printf("KEYS%s\n", keys.c_str());
  std::fflush(stdout);
  ::_exit(0);
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

// Runs Child(body) on a new terminal of cols x rows; once `blocks` half
// blocks have appeared, types `keys` on it.
TerminalRun RunOnTerminal(unsigned short cols, unsigned short rows, const char* colorterm, Body body,
                  size_t blocks, const std::string& keys) {
  TerminalRun run;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = cols;
  ws.ws_row = rows;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  ::tcgetattr(slave, &run.before);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(body == Body::StdinIsTheTerminal ? slave : null, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    __fpurge(stdin);
    std::clearerr(stdin);
    ::setenv("TERRALOG_SCREEN", "terminal", 1);
    if (colorterm != nullptr)
      ::setenv("COLORTERM", colorterm, 1);
    else
      ::unsetenv("COLORTERM");
    Child(body);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool typed = keys.empty();
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{.fd = master, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 50) > 0) {
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) run.output.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (ended) break;  // drained after the end
    if (!typed && Count(run.output, "\xE2\x96\x80") >= blocks) {
      EXPECT_EQ(::write(master, keys.data(), keys.size()), ssize_t(keys.size()));
      typed = true;
    }
    if (::waitpid(child, &run.status, WNOHANG) == child) ended = true;
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &run.status, 0);
    ADD_FAILURE() << "the program did not end; output so far:\n" << run.output;
  }
  ::tcgetattr(slave, &run.after);
  ::close(master);
  ::close(slave);
  return run;
}

TEST(TerminalView, ShowsThePictureWaitsForTheUsersKeyAndGivesTheTerminalBack) {
  struct Case {
    const char* name;
    unsigned short cols, rows;
    const char* colorterm;
    Body body;
    size_t blocks;        // half blocks of the picture: 4:3 in the terminal
    std::string keys;
    bool by_signal;
    int code;             // exit status or signal
    const char* colour;   // the foreground sequence of magenta
    const char* said;     // what the program wrote after graphics
  } const cases[] = {
      {"truecolor, RETURN", 40, 15, "truecolor", Body::ReadUntilReturn, 40 * 15, "x\r", false, 0,
       "\x1b[38;2;170;0;170m", "KEYS 120 13"},
      {"256 colours, RETURN", 80, 24, nullptr, Body::ReadUntilReturn, 64 * 24, "\x1b[A\r", false, 0,
       "\x1b[38;5;127m", "KEYS 0 72 13"},
      {"break key", 40, 15, "24bit", Body::ReadForever, 40 * 15, "\x03", true, SIGINT,
       "\x1b[38;2;170;0;170m", nullptr},
      {"exit in graphics", 40, 15, "truecolor", Body::ExitInGraphics, 40 * 15, "", false, 1,
       "\x1b[38;2;170;0;170m", "boxmap: cannot open the map data file"},
      {"stdin is the terminal", 40, 15, "truecolor", Body::StdinIsTheTerminal, 40 * 15,
       "\x1b[A\r", false, 0, "\x1b[38;2;170;0;170m", "KEYS 0 72 13"},
      // The console text lands on the picture ("5" shows): all of it is sent again.
      {"console text on the picture's terminal", 40, 15, "truecolor", Body::ConsoleTextThenRead,
       2 * 40 * 15, "\r", false, 0, "\x1b[38;2;170;0;170m", "KEYS 13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalRun run = RunOnTerminal(c.cols, c.rows, c.colorterm, c.body, c.blocks, c.keys);
    if (c.by_signal) {
      ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
      EXPECT_EQ(WTERMSIG(run.status), c.code);
    } else {
      ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
      EXPECT_EQ(WEXITSTATUS(run.status), c.code);
    }
    const size_t enter = run.output.find("\x1b[?1049h");
    const size_t leave = run.output.rfind("\x1b[?1049l");
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(enter, leave);
    EXPECT_EQ(Count(run.output, "\xE2\x96\x80"), c.blocks);
    EXPECT_NE(run.output.find(c.colour), std::string::npos);
    if (c.said != nullptr) {
      EXPECT_NE(run.output.find(c.said, leave), std::string::npos) << run.output.substr(leave);
    }
    EXPECT_EQ(run.after.c_lflag, run.before.c_lflag);
    EXPECT_EQ(run.after.c_iflag, run.before.c_iflag);
    EXPECT_EQ(run.after.c_oflag, run.before.c_oflag);
    EXPECT_EQ(run.after.c_cc[VMIN], run.before.c_cc[VMIN]);
    EXPECT_EQ(run.after.c_cc[VSUSP], run.before.c_cc[VSUSP]);
  }
}

}  // namespace
