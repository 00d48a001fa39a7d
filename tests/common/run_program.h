#pragma once
// Test helpers: a temporary directory with map data fixtures, and a whole
// program run with its dialogue piped in and its output captured.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "mapdata/map_record.h"

namespace testing_support {

// The stored bytes of the records, least significant byte first.
inline std::string Records(const std::vector<MapRecord>& recs) {
  std::string bytes;
  for (const MapRecord& r : recs) {
    unsigned char b[kMapRecordSize];
    EncodeMapRecord(r, b);
    bytes.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return bytes;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "terralog-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string At(const std::string& name) const { return (path_ / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(At(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output (empty when redirected elsewhere)
  std::string err;  // standard error
};

enum class Stdout { Capture, Closed, DevFull, BrokenPipe, AppendTo, ReadWriteOn };

// Runs `exe` in directory `dir` with `input` on standard input.
// BrokenPipe: standard output is a pipe whose reader has gone; with
// ignore_sigpipe the program sees EPIPE instead of the signal. AppendTo:
// standard output appends to the file `append_to` of `dir`; ReadWriteOn:
// standard output is that file opened for reading and writing, at its start
// (the shell's 1<>). `args` follow the program's name on its command line.
inline RunResult RunProgram(const std::string& exe, const TempDir& dir, const std::string& input,
                            Stdout how = Stdout::Capture, bool ignore_sigpipe = false,
                            const std::string& append_to = "",
                            const std::vector<std::string>& args = {}) {
  dir.Write(".stdin", input);
  std::string in = dir.At(".stdin"), out = dir.At(".stdout"), err = dir.At(".stderr");
  int pipefd[2] = {-1, -1};
  if (how == Stdout::BrokenPipe && ::pipe(pipefd) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    int fi = ::open(in.c_str(), O_RDONLY);
    int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fi, 0);
    ::dup2(fe, 2);
    switch (how) {
      case Stdout::Capture: ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1); break;
      case Stdout::Closed: ::close(1); break;
      case Stdout::DevFull: ::dup2(::open("/dev/full", O_WRONLY), 1); break;
      case Stdout::AppendTo:
        ::dup2(::open(dir.At(append_to).c_str(), O_WRONLY | O_APPEND), 1);
        break;
      case Stdout::ReadWriteOn: ::dup2(::open(dir.At(append_to).c_str(), O_RDWR), 1); break;
      case Stdout::BrokenPipe:
        ::close(pipefd[0]);
        ::dup2(pipefd[1], 1);
        break;
    }
    if (ignore_sigpipe) std::signal(SIGPIPE, SIG_IGN);
    else std::signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  if (how == Stdout::BrokenPipe) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
  }
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  RunResult r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  if (how == Stdout::Capture) r.out = dir.Read(".stdout");
  r.err = dir.Read(".stderr");
  return r;
}

}  // namespace testing_support
