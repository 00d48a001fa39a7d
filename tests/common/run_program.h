#pragma once
// Test helpers: a temporary directory with map data fixtures, and the one
// way the tests run a program: arguments, piped or file input, standard
// output captured or redirected, settings in its environment, a deadline.
#include <fcntl.h>
#include <sys/types.h>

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

// A program started and left running, for a test that acts on it while it
// runs (signals, a FIFO's other end, a terminal's keys): what its standard
// streams are, its settings and limits.
struct Launch {
  std::vector<std::string> args;  // after the program's name
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Standard input: a named file (or FIFO, opened without waiting for its
  // writer) of the run's directory or a path; empty: /dev/null.
  std::string stdin_file;
  std::string stdout_file;  // likewise; empty: /dev/null
  int stdout_flags = O_WRONLY | O_CREAT | O_TRUNC;
  std::string stderr_file;  // likewise; empty: /dev/null
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, -1 for none
  // All three standard streams on a new pseudo-terminal of `rows` x `cols`
  // that is the program's controlling terminal (the files above unused);
  // StartProgram gives its other end.
  bool pty = false;
  int rows = 25, cols = 80;
};

// Starts `exe` in `dir`; its process id (-1 when it cannot be started), and
// with Launch::pty the pseudo-terminal's other end in `*master`.
pid_t StartProgram(const std::string& exe, const std::filesystem::path& dir, const Launch& launch,
                   int* master = nullptr);

}  // namespace testing_support
