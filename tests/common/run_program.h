#pragma once
// Test helpers: a temporary directory with map data fixtures, and the one
// way the tests run a program: arguments, piped or file input, standard
// output captured or redirected, settings in its environment, a deadline.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mapdata/map_record.h"

namespace testing_support {

// The stored bytes of the records, least significant byte first.
std::string Records(const std::vector<MapRecord>& recs);

// A fresh directory under the system's temporary one, removed with
// everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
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
  int status = -1;         // exit status, or 128 + signal number
  bool exited = false;     // ended by itself, before the deadline
  bool timed_out = false;  // still running at the deadline
  std::string out;         // standard output (empty when redirected elsewhere)
  std::string err;         // standard error
};

// Where standard output goes. BrokenPipe: a pipe whose reader has gone.
// ToFile, AppendTo, ReadWrite: the file `stdout_file` (a name in the run's
// directory or a path), truncated, appended to (the shell's >>), or opened
// for reading and writing at its start (the shell's 1<>).
enum class Stdout { Capture, Closed, DevFull, BrokenPipe, ToFile, AppendTo, ReadWrite };

struct RunOptions {
  std::vector<std::string> args;  // after the program's name
  Stdout how = Stdout::Capture;
  std::string stdout_file;
  bool ignore_sigpipe = false;  // the program sees EPIPE instead of the signal
  // Variables set in the program's environment; no value unsets one.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Input through a pipe instead of a file; with keep_input_open the pipe
  // stays open after the input until the program ends or the deadline.
  bool pipe_input = false;
  bool keep_input_open = false;
  // At the deadline the input is closed (its end stands for RETURN) or, if
  // it is closed already, the program is killed; 30 seconds on it is
  // killed in any case.
  int deadline_seconds = 60;
};

// Runs `exe` in directory `dir` with `input` on standard input.
RunResult RunProgram(const std::string& exe, const std::filesystem::path& dir,
                     const std::string& input, const RunOptions& options);

// The common case: input from a file, standard output as `how`, and for
// AppendTo and ReadWrite the file `append_to` of `dir`.
inline RunResult RunProgram(const std::string& exe, const TempDir& dir, const std::string& input,
                            Stdout how = Stdout::Capture, bool ignore_sigpipe = false,
                            const std::string& append_to = "") {
  RunOptions o;
  o.how = how;
  o.ignore_sigpipe = ignore_sigpipe;
  o.stdout_file = append_to;
  return RunProgram(exe, dir.path(), input, o);
}

}  // namespace testing_support
