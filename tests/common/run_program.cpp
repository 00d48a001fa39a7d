/*
 * Starts programs in a chosen directory with their input, output and environment arranged, and
 * makes the scratch directories and record bytes they work on. RunProgram forks, feeds the input,
 * watches the deadline and returns only when the child has been reaped, with its status and
 * output. StartProgram returns the process id at once and leaves the waiting to the caller. In
 * both, the child changes directory first, so relative file and program names are looked up from
 * there.
 */
#include "tests/common/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

namespace testing_support {

std::string Records(const std::vector<MapRecord>& recs) {
  std::string bytes;
  for (const MapRecord& r : recs) {
    unsigned char b[kMapRecordSize];
    EncodeMapRecord(r, b);
    // The length is given because encoded records can hold zero bytes.
    bytes.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return bytes;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "terralog-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl then holds the real name.
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code form does not throw on a failed removal, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

namespace {

// A file that cannot be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// In the child: descriptor `fd` becomes `target`, or the child ends.
void Become(int fd, int target) {
  // Taking a negative fd here lets callers pass the result of open or dup unchecked. _exit skips
  // the exit handlers and stdio buffers copied from the parent.
  if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(121);
  if (fd != target) ::close(fd);
}

}  // namespace

RunResult RunProgram(const std::string& exe, const std::filesystem::path& dir,
                     const std::string& input, const RunOptions& o) {
  const std::filesystem::path in_file = dir / ".stdin", out_file = dir / ".stdout",
                              err_file = dir / ".stderr";
  const bool piped = o.pipe_input || o.keep_input_open;
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
  if (piped) {
    // Close-on-exec matters for the write end: if the program inherited it, it would hold its own
    // input open and never see the end.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) std::abort();
  } else {
    std::ofstream(in_file, std::ios::binary) << input;
  }
  if (o.how == Stdout::BrokenPipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
  std::vector<std::string> argv_text{exe};
  argv_text.insert(argv_text.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  // These point into argv_text, which must not change from here on.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    // dup gives a copy without close-on-exec, even if the pipe end already happens to be
    // descriptor 0.
    Become(piped ? ::dup(in_pipe[0]) : ::open(in_file.c_str(), O_RDONLY), 0);
    Become(::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    switch (o.how) {
      case Stdout::Capture:
        Become(::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        break;
      case Stdout::Closed: ::close(1); break;
      case Stdout::DevFull: Become(::open("/dev/full", O_WRONLY), 1); break;
      case Stdout::ToFile:
        Become(::open(o.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        break;
      // Without O_CREAT the file must already exist, here and for ReadWrite; otherwise the child
      // ends with 121.
      case Stdout::AppendTo: Become(::open(o.stdout_file.c_str(), O_WRONLY | O_APPEND), 1); break;
      case Stdout::ReadWrite: Become(::open(o.stdout_file.c_str(), O_RDWR), 1); break;
      case Stdout::BrokenPipe: Become(::dup(out_pipe[1]), 1); break;
    }
    for (const auto& [name, value] : o.env) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    // An ignored signal stays ignored across exec, so the program's setting is made explicit
    // instead of inherited from the test.
    std::signal(SIGPIPE, o.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  // With both ends closed here and the child's read end closed at exec, the program's stdout is a
  // pipe that nobody reads.
  if (o.how == Stdout::BrokenPipe) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
  }
  int in_fd = -1;
  size_t written = 0;
  if (piped) {
    ::close(in_pipe[0]);
    // Made non-blocking, so that a full pipe cannot stall the loop that watches the deadline.
    in_fd = in_pipe[1];
    ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  auto close_input = [&] {
    if (in_fd >= 0) ::close(in_fd);
    in_fd = -1;
  };

  // The program may stop reading before the input ends: the parent must not
  // die of SIGPIPE meanwhile.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);

  RunResult r;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(o.deadline_seconds);
  const auto last_chance = deadline + std::chrono::seconds(30);
  // The child's end wakes the wait through a process descriptor; where
  // there is none, the wait looks every few milliseconds.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int ws = 0;
  for (;;) {
    if (in_fd >= 0 && written < input.size()) {
      const ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN) written = input.size();  // the reader has gone
      if (written == input.size() && !o.keep_input_open) close_input();
    }
    if (::waitpid(pid, &ws, WNOHANG) == pid) break;
    const auto now = std::chrono::steady_clock::now();
    if (now > deadline && !r.timed_out) {
      // With the input still open, closing it gives the program a chance to end by itself: for a
      // deadline of 60 seconds, the kill follows after 90. With the input already closed, it is
      // killed at once. Either way the loop goes on until waitpid reaps it.
      r.timed_out = true;
      if (in_fd >= 0) close_input();
      else ::kill(pid, SIGKILL);
    }
    if (now > last_chance) ::kill(pid, SIGKILL);
    pollfd fds[2];
    nfds_t n = 0;
    if (pidfd >= 0) fds[n++] = {.fd = pidfd, .events = POLLIN, .revents = 0};
    // Polled only while bytes remain: an idle pipe held open is always writable and would make the
    // loop spin.
    if (in_fd >= 0 && written < input.size()) fds[n++] = {.fd = in_fd, .events = POLLOUT, .revents = 0};
    ::poll(fds, n, pidfd >= 0 ? 100 : 5);
  }
  if (pidfd >= 0) ::close(pidfd);
  close_input();
  ::sigaction(SIGPIPE, &previous, nullptr);

  // A death by signal becomes 128 plus its number, so SIGKILL (9) gives 137. A timed-out run does
  // not count as exited, even if the program then ended by itself.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.exited = WIFEXITED(ws) && !r.timed_out;
  if (o.how == Stdout::Capture) r.out = Slurp(out_file);
  r.err = Slurp(err_file);
  return r;
}

// With a pty, forkpty has already put the terminal on descriptors 0 to 2, so the file names in l
// are not used. Without one, *master is set to -1.
pid_t StartProgram(const std::string& exe, const std::filesystem::path& dir, const Launch& l,
                   int* master) {
  int pty_master = -1;
  pid_t pid;
  if (l.pty) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(l.rows);
    ws.ws_col = static_cast<unsigned short>(l.cols);
    pid = ::forkpty(&pty_master, nullptr, nullptr, &ws);
  } else {
    pid = ::fork();
  }
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    if (!l.pty) {
      auto Open = [](const std::string& name, int flags) {
        return ::open(name.empty() ? "/dev/null" : name.c_str(), flags, 0644);
      };
      // A FIFO with no writer would block a plain open. The flag is cleared again afterwards, so
      // the program's reads wait as usual.
      const int in = Open(l.stdin_file, O_RDONLY | O_NONBLOCK);
      if (in >= 0) ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
      Become(in, 0);
      Become(Open(l.stdout_file, l.stdout_file.empty() ? O_WRONLY : l.stdout_flags), 1);
      Become(Open(l.stderr_file, O_WRONLY | O_CREAT | O_TRUNC), 2);
    }
    // A negative value means no limit. The limit survives exec, and a write past it raises
    // SIGXFSZ.
    if (l.file_size_limit >= 0) {
      const rlimit lim{static_cast<rlim_t>(l.file_size_limit), static_cast<rlim_t>(l.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    for (const auto& [name, value] : l.env) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> args = l.args;
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  if (master != nullptr) *master = pty_master;
  return pid;
}

}  // namespace testing_support
