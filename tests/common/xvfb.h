#pragma once
// Starts a private Xvfb on a free display and points DISPLAY at it, for the
// window view's tests and benchmark.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The server's process id, or -1 when Xvfb is missing or did not start.
// `screen` is the screen's size and depth, WIDTHxHEIGHTxDEPTH. An X server
// resets when its last client leaves, and a client that connects during the
// reset is cut off; `keep_between_clients` turns that off, for tests whose
// clients are other programs started one after another (our own views must
// cope with the reset, so their tests leave it on).
inline pid_t StartXvfb(const char* screen = "1280x1024x24", bool keep_between_clients = false) {
  int p[2];
  if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::pipe(p) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test that dies
    ::close(p[0]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string fd = std::to_string(p[1]);
    if (keep_between_clients)
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
    else
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
              static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(p[1]);
  std::string number;
  char c;
  while (::read(p[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(p[0]);
  if (number.empty()) {  // it never said which display it took
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}
