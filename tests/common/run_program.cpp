#include "tests/common/run_program.h"

#include <fcntl.h>
#include <poll.h>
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
    bytes.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return bytes;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "terralog-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// In the child: descriptor `fd` becomes `target`, or the child ends.
void Become(int fd, int target) {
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
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) std::abort();
  } else {
    std::ofstream(in_file, std::ios::binary) << input;
  }
  if (o.how == Stdout::BrokenPipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
  std::vector<std::string> argv_text{exe};
  argv_text.insert(argv_text.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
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
      case Stdout::AppendTo: Become(::open(o.stdout_file.c_str(), O_WRONLY | O_APPEND), 1); break;
      case Stdout::ReadWrite: Become(::open(o.stdout_file.c_str(), O_RDWR), 1); break;
      case Stdout::BrokenPipe: Become(::dup(out_pipe[1]), 1); break;
    }
    for (const auto& [name, value] : o.env) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::signal(SIGPIPE, o.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  if (o.how == Stdout::BrokenPipe) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
  }
  int in_fd = -1;
  size_t written = 0;
  if (piped) {
    ::close(in_pipe[0]);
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
      r.timed_out = true;
      if (in_fd >= 0) close_input();
      else ::kill(pid, SIGKILL);
    }
    if (now > last_chance) ::kill(pid, SIGKILL);
    pollfd fds[2];
    nfds_t n = 0;
    if (pidfd >= 0) fds[n++] = {.fd = pidfd, .events = POLLIN, .revents = 0};
    if (in_fd >= 0 && written < input.size()) fds[n++] = {.fd = in_fd, .events = POLLOUT, .revents = 0};
    ::poll(fds, n, pidfd >= 0 ? 100 : 5);
  }
  if (pidfd >= 0) ::close(pidfd);
  close_input();
  ::sigaction(SIGPIPE, &previous, nullptr);

  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.exited = WIFEXITED(ws) && !r.timed_out;
  if (o.how == Stdout::Capture) r.out = Slurp(out_file);
  r.err = Slurp(err_file);
  return r;
}

}  // namespace testing_support
