// Runs a program on a pseudo-terminal of its own, of the size of the
// terminal this relay runs in, and passes bytes both ways between the two
// as they come, the terminal's modes made raw meanwhile. What the program
// writes is written on to the terminal whole before more is read, so a
// terminal slower than the program holds it back as it would directly.
// It writes to STATS, as they come, a line "picture NS" for each picture
// sequence (sixels or kitty) and "readout NS" for each status line reaching
// the terminal (CLOCK_MONOTONIC nanoseconds, when the write that carries
// its end returned), and at the end "bytes N"; it exits with the program's
// status.
//
//   live_relay STATS PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

long long NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Counts the markers in a stream read in pieces (a marker may be cut).
struct Marker {
  std::string text;
  std::string tail;  // the last bytes seen, shorter than the marker
  int Count(const char* p, size_t n) {
    std::string s = tail;
    s.append(p, n);
    int found = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++found;
    const size_t keep = std::min(s.size(), text.size() - 1);
    tail = s.substr(s.size() - keep);
    return found;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: live_relay STATS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  winsize ws{};
  if (::ioctl(0, TIOCGWINSZ, &ws) != 0) {
    std::fprintf(stderr, "live_relay: standard input is no terminal\n");
    return 2;
  }
  termios saved{}, raw{};
  const bool tty = ::tcgetattr(0, &saved) == 0;
  if (tty) {
    raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(0, TCSANOW, &raw);
  }
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return 1;
  if (pid == 0) {
    ::execvp(argv[2], argv + 2);
    ::_exit(127);
  }
  Marker sixel{"\x1bP", ""}, kitty{"\x1b_Ga=T", ""}, readout{" nm, display ", ""};
  FILE* stats = std::fopen(argv[1], "w");
  long long bytes = 0;
  char buf[1 << 16];
  bool open = true;
  while (open) {
    pollfd fds[2] = {{.fd = 0, .events = POLLIN, .revents = 0}, {.fd = master, .events = POLLIN, .revents = 0}};
    if (::poll(fds, 2, 100) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n > 0) WriteAll(master, buf, static_cast<size_t>(n));
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) {
        open = false;
        break;
      }
      const int pictures = sixel.Count(buf, static_cast<size_t>(n)) + kitty.Count(buf, static_cast<size_t>(n));
      const int readouts = readout.Count(buf, static_cast<size_t>(n));
      WriteAll(1, buf, static_cast<size_t>(n));
      const long long now = NowNs();
      bytes += n;
      if (stats == nullptr) continue;
      for (int i = 0; i < pictures; ++i) std::fprintf(stats, "picture %lld\n", now);
      for (int i = 0; i < readouts; ++i) std::fprintf(stats, "readout %lld\n", now);
      if (pictures + readouts > 0) std::fflush(stats);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (tty) ::tcsetattr(0, TCSANOW, &saved);
  if (stats != nullptr) {
    std::fprintf(stats, "bytes %lld\n", bytes);
    std::fclose(stats);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
