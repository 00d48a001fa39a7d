#pragma once
// Whole runs of tlgmake in a scratch folder, through the tests' common
// program runner: plain runs (arguments, input, output captured) with
// RunProgram, and runs that the test acts on (a named file or FIFO as
// standard input, standard output opened read-write onto a file, a file
// size limit, a signal while the program runs) with StartProgram; here
// only what is tlgmake's own: its peak memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/run_program.h"

namespace tlgmake_test {

using testing_support::Records;
using testing_support::TempDir;

struct RunSpec {
  std::vector<std::string> args;
  std::string input;               // standard input, unless stdin_from is set
  std::string stdin_from;          // a file of the folder as standard input
  std::string stdout_to = ".out";  // a file of the folder, or an absolute path
  int stdout_flags = O_WRONLY | O_CREAT | O_TRUNC;
  long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, -1 for none
};

struct Outcome {
  int status = -1;      // exit status, or 128 + signal number
  std::string out, err;
  long peak_kb = 0;     // peak resident size of tlgmake itself (its last VmHWM seen)
};

// Starts tlgmake in `dir`; returns its process id.
inline pid_t Start(const TempDir& dir, RunSpec run) {
  if (run.stdin_from.empty()) {
    dir.Write(".in", run.input);
    run.stdin_from = ".in";
  }
  testing_support::Launch l;
  l.args = std::move(run.args);
  l.stdin_file = run.stdin_from;
  l.stdout_file = run.stdout_to;
  l.stdout_flags = run.stdout_flags;
  l.stderr_file = ".err";
  l.file_size_limit = run.file_size_limit;
  return testing_support::StartProgram(TLGMAKE_EXE, dir.path(), l);
}

// The peak resident size (kB) of `pid` once it runs tlgmake, else 0. The
// peak that the kernel reports at the end would count the test's own
// memory, inherited by the child before it started tlgmake.
inline long TlgmakePeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  bool ours = false;
  long kb = 0;
  while (in >> key) {
    if (key == "Name:") {
      std::string name;
      in >> name;
      ours = name == "tlgmake";
    } else if (key == "VmHWM:") {
      in >> kb;
    }
    in.ignore(1 << 20, '\n');
  }
  return ours ? kb : 0;
}

// Waits for `pid` at most two minutes (then kills it and fails the test).
inline Outcome Finish(const TempDir& dir, pid_t pid, const std::string& stdout_to = ".out") {
  int ws = 0;
  rusage ru{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  long peak = 0;
  while (wait4(pid, &ws, WNOHANG, &ru) == 0) {
    peak = std::max(peak, TlgmakePeakKb(pid));
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &ws, 0, &ru);
      ADD_FAILURE() << "tlgmake did not finish within two minutes";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Outcome r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = stdout_to == ".out" ? dir.Read(".out") : "";
  r.err = dir.Read(".err");
  r.peak_kb = peak;
  return r;
}

inline Outcome Tlgmake(const TempDir& dir, RunSpec run) {
  const std::string to = run.stdout_to;
  return Finish(dir, Start(dir, std::move(run)), to);
}

inline Outcome Tlgmake(const TempDir& dir, std::vector<std::string> args,
                       const std::string& input = "") {
  testing_support::RunOptions o;
  o.args = std::move(args);
  const testing_support::RunResult r = testing_support::RunProgram(TLGMAKE_EXE, dir.path(), input, o);
  EXPECT_TRUE(r.exited) << "tlgmake did not finish in time";
  Outcome out;
  out.status = r.status;
  out.out = r.out;
  out.err = r.err;
  return out;
}

// The names in `dir` other than the runs' own files (which begin with '.').
inline std::vector<std::string> Listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string n = e.path().filename().string();
    if (n[0] != '.') names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every name in `dir`, hidden ones too, except the runs' own files.
inline std::vector<std::string> AllNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string n = e.path().filename().string();
    if (n != ".in" && n != ".out" && n != ".err" && n != ".stdin" && n != ".stdout" &&
        n != ".stderr")
      names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The whole content of the file at `path`.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tlgmake_test
