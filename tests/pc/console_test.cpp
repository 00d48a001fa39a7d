// The console functions over the very stdin the dialogues read: bytes typed
// ahead are kept, the end of input reads as RETURN, a terminal is read raw
// in graphics and given back as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/pc.h"

namespace {

// A program starts with the default action of SIGPIPE, as a shell starts it;
// a test runner may have it ignored, and the handlers are set up once per
// process, at the first start of graphics.
const bool kPipeSignalDefault = ::signal(SIGPIPE, SIG_DFL) != SIG_ERR;

// Points fd 0 and stdin at `fd`, dropping whatever stdio had buffered.
void StdinFrom(int fd) {
  ASSERT_GE(::dup2(fd, 0), 0);
  __fpurge(stdin);
  std::clearerr(stdin);
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERRALOG_SCREEN", "none", 0);
    saved_stdin_ = ::dup(0);
    pc::Reset();
  }
  void TearDown() override {
    pc::Reset();
    if (writer_ >= 0) ::close(writer_);
    StdinFrom(saved_stdin_);
    ::close(saved_stdin_);
  }
  // stdin becomes a pipe that already holds `bytes`; its writing end stays open.
  void PipeStdin(std::string_view bytes) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    writer_ = p[1];
    Type(bytes);
    StdinFrom(p[0]);
    ::close(p[0]);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void EndInput() {
    ::close(writer_);
    writer_ = -1;
  }
  int saved_stdin_ = -1;
  int writer_ = -1;
};

TEST_F(Console, TypedAheadBytesAreSharedWithTheDialogue) {
  PipeStdin(std::string_view("abc\nxy\0\x48", 8));
  char line[16];
  ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);  // the dialogue's answer
  EXPECT_STREQ(line, "abc\n");
  // The rest sits in stdio's buffer, not on the pipe.
  EXPECT_TRUE(pc::DosInputWaiting());
  EXPECT_EQ(pc::DosReadKey(), 'x');
  EXPECT_EQ(pc::DosReadKey(), 'y');
  EXPECT_EQ(pc::DosReadKey(), 0);     // an extended key: 0, then its code
  EXPECT_EQ(pc::DosReadKey(), 0x48);
  EXPECT_FALSE(pc::DosInputWaiting());

  Type("z\n");
  EXPECT_TRUE(pc::DosInputWaiting());
  EXPECT_EQ(std::getchar(), 'z');     // asking did not take it
  EXPECT_EQ(pc::DosReadKey(), 13);    // a line end is RETURN
  EXPECT_FALSE(pc::DosInputWaiting());
}

TEST_F(Console, EndOfInputIsReturnEveryTime) {
  PipeStdin("q");
  EndInput();
  EXPECT_TRUE(pc::DosInputWaiting());
  EXPECT_EQ(pc::DosReadKey(), 'q');
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(pc::DosInputWaiting());
    EXPECT_EQ(pc::DosReadKey(), 13);
  }
}

TEST_F(Console, WriteStringStopsAtTheDollar) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(::fileno(out), 1);
  pc::DosWriteString("\x1bm42$not this");
  pc::DosWriteString("$");
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::rewind(out);
  char got[32] = {};
  const size_t n = std::fread(got, 1, sizeof got, out);
  std::fclose(out);
  EXPECT_EQ(std::string(got, n), "\x1bm42");
}

// A pseudo-terminal as stdin: raw while in graphics, its escape sequences
// as extended keys, its modes given back.
class TerminalConsole : public Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
    StdinFrom(slave_);
  }
  void TearDown() override {
    Console::TearDown();
    ::close(master_);
    ::close(slave_);
  }
  void Press(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void ExpectModesAsBefore() {
    termios now{};
    ASSERT_EQ(::tcgetattr(slave_, &now), 0);
    EXPECT_EQ(now.c_lflag, before_.c_lflag);
    EXPECT_EQ(now.c_iflag, before_.c_iflag);
    EXPECT_EQ(now.c_oflag, before_.c_oflag);
    EXPECT_EQ(now.c_cc[VMIN], before_.c_cc[VMIN]);
    EXPECT_EQ(now.c_cc[VSUSP], before_.c_cc[VSUSP]);
  }
  int master_ = -1, slave_ = -1;
  termios before_{};
};

TEST_F(TerminalConsole, ReadsRawInGraphicsAndTranslatesKeys) {
  pc::EnteringGraphics();
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl-C still breaks

  Press("\x1b[A\x7f\r\x1b[24~\x1bOP\x1b[1;5D\x1b[[Bq\x1bx");
  const int expected[] = {0, 72, 8, 13, 0, 134, 0, 59, 0, 75, 0, 60, 'q', 27, 'x'};
  for (int key : expected) EXPECT_EQ(pc::DosReadKey(), key);
  Press("\x1b");  // Escape alone
  EXPECT_TRUE(pc::DosInputWaiting());
  EXPECT_EQ(pc::DosReadKey(), 27);

  pc::LeavingGraphics();
  ExpectModesAsBefore();
}

TEST_F(TerminalConsole, ModesAreRestoredWhenTheProgramEndsInGraphics) {
  struct Ending {
    const char* name;
    void (*end)();
    bool by_signal;
    int code;
  } const endings[] = {
      {"exit", [] { std::exit(1); }, false, 1},
      {"break", [] { ::raise(SIGINT); }, true, SIGINT},
      {"termination", [] { ::raise(SIGTERM); }, true, SIGTERM},
      {"crash", [] { ::raise(SIGSEGV); }, true, SIGSEGV},
      {"illegal instruction", [] { ::raise(SIGILL); }, true, SIGILL},
      {"output to a pipe nobody reads",
       [] {
         int p[2];
         if (::pipe(p) != 0) ::_exit(97);
         ::close(p[0]);
         const ssize_t w = ::write(p[1], "\a", 1);
         (void)w;
       },
       true, SIGPIPE},
  };
  for (const Ending& e : endings) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      pc::EnteringGraphics();
      termios raw{};
      ::tcgetattr(0, &raw);
      if (raw.c_lflag & ICANON) ::_exit(99);  // not raw: the check below would prove nothing
      e.end();
      ::_exit(98);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool sanitizer_report = e.code == SIGSEGV && WIFEXITED(status) &&
                                  WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 98;
    if (e.by_signal && !sanitizer_report) {
      ASSERT_TRUE(WIFSIGNALED(status)) << e.name << " status " << status;
      EXPECT_EQ(WTERMSIG(status), e.code) << e.name;
    } else if (!e.by_signal) {
      ASSERT_TRUE(WIFEXITED(status)) << e.name;
      EXPECT_EQ(WEXITSTATUS(status), e.code) << e.name;
    }
    SCOPED_TRACE(e.name);
    ExpectModesAsBefore();
  }
}

}  // namespace
