/*
 * Splits a display name into host and number, opens a non-blocking socket to it, sends a 12-byte
 * set-up and waits for any byte back. DisplayAnswers turns its time limit into one absolute time
 * on the monotonic clock and hands that on, so the connection attempts and the wait for the reply
 * draw on the same allowance. The helpers return a connected descriptor that the caller then owns,
 * or -1 with nothing left open.
 */
#include "view/display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "settings/settings.h"

namespace view {
namespace {

long long NowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits for `events` on fd until the deadline.
bool Wait(int fd, short events, long long deadline) {
  // The time left is worked out afresh each round, so a signal that interrupts poll neither ends
  // the wait nor lengthens it.
  for (;;) {
    const long long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{.fd = fd, .events = events, .revents = 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// A non-blocking connect to `addr`, finished within the deadline.
int Connect(int family, const sockaddr* addr, socklen_t len, long long deadline) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, addr, len) == 0) return fd;
  // Writable means only that the attempt is over, well or badly; SO_ERROR tells which. Any
  // immediate error but EINPROGRESS fails without waiting.
  if (errno == EINPROGRESS && Wait(fd, POLLOUT, deadline)) {
    int err = 0;
    socklen_t n = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n) == 0 && err == 0) return fd;
  }
  ::close(fd);
  return -1;
}

// The abstract name starts with the zero byte that a{} left in sun_path[0] and is delimited by the
// length alone, so no terminator is counted; the file path counts one. For number 0 the path has
// 17 characters, and both forms come to the offset plus 18.
int ConnectLocal(int number, long long deadline) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  for (const bool abstract : {true, false}) {  // as the X library tries them
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const size_t at = abstract ? 1 : 0;
    if (path.size() + at >= sizeof a.sun_path) return -1;
    std::memcpy(a.sun_path + at, path.data(), path.size());
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
    const int fd = Connect(AF_UNIX, reinterpret_cast<sockaddr*>(&a), len, deadline);
    if (fd >= 0) return fd;
  }
  return -1;
}

int ConnectTcp(const std::string& host, int number, long long deadline) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Display 1 is port 6001; the addresses found are tried in order until one connects.
  const std::string port = std::to_string(6000 + number);
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next)
    fd = Connect(a->ai_family, a->ai_addr, a->ai_addrlen, deadline);
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace

bool DisplayAnswers(const std::string& name, int deadline_ms, std::string& why, int* held) {
  if (held != nullptr) *held = -1;
  const std::string shown = "the display \"" + settings::Shown(name) + "\"";
  // The last colon divides, so "::1:0" gives host "::1" and number 0.
  const size_t colon = name.rfind(':');
  // "host:n" or "host::n" (DECnet, not served here) and an optional ".screen".
  if (colon == std::string::npos || colon + 1 >= name.size()) {
    why = shown + " is not of the form [host]:number";
    return false;
  }
  std::string host = name.substr(0, colon);
  int number = 0;
  size_t i = colon + 1;
  // The bound keeps number from overflowing: "1234567" stops at 123456, and the 7 left over is
  // rejected below.
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && number < 100000; ++i) number = number * 10 + (name[i] - '0');
  if (i == colon + 1 || (i < name.size() && name[i] != '.')) {
    why = shown + " is not of the form [host]:number";
    return false;
  }
  if (host.rfind("unix/", 0) == 0) host = host.substr(5);
  // Nothing is probed here, so *held stays -1 although the result is true.
  if (!host.empty() && host[0] == '/') return true;  // a launchd-style socket path: left to the X library
  const long long deadline = NowMs() + deadline_ms;
  const int fd = host.empty() || host == "unix" ? ConnectLocal(number, deadline) : ConnectTcp(host, number, deadline);
  if (fd < 0) {
    why = shown + " cannot be reached";
    return false;
  }
  // The connection set-up, least significant byte first, no authorization:
  // any answer (even a refusal) shows the server is there.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool answered = false;
  // MSG_NOSIGNAL makes a connection closed by the peer an error here instead of a SIGPIPE that
  // could end the program.
  if (::send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup) &&
      Wait(fd, POLLIN, deadline)) {
    unsigned char reply[8];
    // One byte is enough; end of stream (0) or an error counts as no answer.
    answered = ::recv(fd, reply, sizeof reply, 0) > 0;
  }
  if (answered && held != nullptr) {
    *held = fd;
  } else {
    ::close(fd);
  }
  if (!answered) why = shown + " does not answer";
  return answered;
}

}  // namespace view
