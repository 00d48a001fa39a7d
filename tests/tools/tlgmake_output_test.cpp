// Where tlgmake's output goes: a link's target, the old mode, never an input
// or something other than a regular file, and no temporary file left behind
// however the run ends.
#include <fcntl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/tlgmake_run.h"

namespace {

using namespace tlgmake_test;
namespace fs = std::filesystem;

TEST(TlgmakeOutput, ReplacesALinksTargetAndKeepsAnExistingFilesMode) {
  TempDir dir;
  dir.Write("in.txt", "1 2\n1 3\n");
  const std::string made = Records({{1000, 120, 60}, {1, 180, 60}});
  fs::create_directory(dir.path() / "maps");
  dir.Write("maps/real.tlg", "old");
  chmod(dir.At("maps/real.tlg").c_str(), 0600);
  fs::create_symlink("maps/real.tlg", dir.path() / "link.tlg");
  fs::create_symlink("link.tlg", dir.path() / "link2.tlg");  // a chain of links
  fs::create_symlink("maps/new.tlg", dir.path() / "dangling.tlg");

  for (const char* out : {"link.tlg", "link2.tlg"}) {
    dir.Write("maps/real.tlg", "old");
    Outcome r = Tlgmake(dir, {"-o", out, "in.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.path() / out));
    EXPECT_EQ(dir.Read("maps/real.tlg"), made);
    struct stat st {};
    ASSERT_EQ(stat(dir.At("maps/real.tlg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << out;
  }
  Outcome r = Tlgmake(dir, {"-o", "dangling.tlg", "in.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.tlg"));
  EXPECT_EQ(dir.Read("maps/new.tlg"), made);

  // The text and OGR outputs follow the same rules.
  dir.Write("map.tlg", made);
  dir.Write("maps/real.tlg", "old");
  r = Tlgmake(dir, {"--to-text", "map.tlg", "-o", "link.tlg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("maps/real.tlg"), "> 1000\n1.000000 2.000000\n1.000000 3.000000 1\n");
  dir.Write("maps/real.gpkg", "old");
  chmod(dir.At("maps/real.gpkg").c_str(), 0640);
  fs::create_symlink("maps/real.gpkg", dir.path() / "link.gpkg");
  r = Tlgmake(dir, {"--to", "GPKG", "link.gpkg", "map.tlg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.gpkg"));
  EXPECT_EQ(dir.Read("maps/real.gpkg").substr(0, 15), "SQLite format 3");
  struct stat st {};
  ASSERT_EQ(stat(dir.At("maps/real.gpkg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(AllNames(dir), (std::vector<std::string>{"dangling.tlg", "in.txt", "link.gpkg",
                                                    "link.tlg", "link2.tlg", "map.tlg", "maps"}));
}

TEST(TlgmakeOutput, RefusesATargetThatIsNoRegularFile) {
  TempDir dir;
  dir.Write("in.txt", "1 2\n");
  dir.Write("map.tlg", Records({{1000, 0, 0}}));
  fs::create_directory(dir.path() / "sub.tlg");
  ASSERT_EQ(mkfifo(dir.At("fifo.tlg").c_str(), 0644), 0);
  std::vector<std::string> targets = {"sub.tlg", "fifo.tlg"};
  // A device: a null device of our own where we may make one, so that a
  // fault here cannot replace the system's /dev/null.
  if (mknod(dir.At("null.dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    fs::create_symlink("null.dev", dir.path() / "null.tlg");
    targets.push_back("null.dev");
    targets.push_back("null.tlg");
  }
  for (const std::string& out : targets) {
    for (const auto& args : {std::vector<std::string>{"-o", out, "in.txt"},
                             std::vector<std::string>{"--to-text", "map.tlg", "-o", out},
                             std::vector<std::string>{"--to", "GPKG", out, "map.tlg"}}) {
      Outcome r = Tlgmake(dir, args);
      EXPECT_EQ(r.status, 1) << out;
      EXPECT_EQ(r.err, "tlgmake: " + out + ": not a regular file; not overwritten\n");
    }
  }
  EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo.tlg"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "sub.tlg"));
  if (targets.size() > 2) {
    EXPECT_TRUE(fs::is_character_file(dir.path() / "null.dev"));
  }
  Outcome r = Tlgmake(dir, {"-o", "nodir/out.tlg", "in.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: nodir/out.tlg: No such file or directory\n");
  std::vector<std::string> names = {"fifo.tlg", "in.txt", "map.tlg", "sub.tlg"};
  if (targets.size() > 2) names = {"fifo.tlg", "in.txt", "map.tlg", "null.dev", "null.tlg", "sub.tlg"};
  EXPECT_EQ(AllNames(dir), names);
}

TEST(TlgmakeOutput, NeverWritesOverAnInputStandardInputIncluded) {
  TempDir dir;
  const std::string text = "1 2\n1 3\n";
  const std::string map = Records({{1000, 0, 0}, {1, 1, 1}});
  dir.Write("in.txt", text);
  dir.Write("map.tlg", map);
  fs::create_symlink("in.txt", dir.path() / "link.txt");
  fs::create_hard_link(dir.path() / "map.tlg", dir.path() / "hard.tlg");
  for (const char* out : {"in.txt", "./in.txt", "link.txt"}) {
    Outcome r = Tlgmake(dir, {"-o", out, "in.txt"});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_EQ(r.err, std::string("tlgmake: ") + out + ": is also an input; not overwritten\n");
  }
  // Standard input is the output file.
  RunSpec from_stdin;
  from_stdin.args = {"-o", "in.txt", "-"};
  from_stdin.stdin_from = "in.txt";
  Outcome r = Tlgmake(dir, from_stdin);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: in.txt: is also an input; not overwritten\n");
  // The map written out is the output (by another name).
  for (const auto& args : {std::vector<std::string>{"--to-text", "map.tlg", "-o", "hard.tlg"},
                           std::vector<std::string>{"--to", "GPKG", "hard.tlg", "map.tlg"}}) {
    r = Tlgmake(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tlgmake: hard.tlg: is also an input; not overwritten\n");
  }
  // Standard output onto the map data file, read-write or appending:
  // refused before a byte is written.
  for (int flags : {O_RDWR, O_WRONLY | O_APPEND}) {
    RunSpec onto_map;
    onto_map.args = {"--to-text", "map.tlg"};
    onto_map.stdout_to = dir.At("hard.tlg");
    onto_map.stdout_flags = flags;
    r = Tlgmake(dir, onto_map);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tlgmake: standard output is map.tlg, the map data file; not overwritten\n");
  }
  EXPECT_EQ(dir.Read("in.txt"), text);
  EXPECT_EQ(dir.Read("map.tlg"), map);
  EXPECT_EQ(AllNames(dir), (std::vector<std::string>{"hard.tlg", "in.txt", "link.txt", "map.tlg"}));
}

// Opens the FIFO at `path` for writing once `pid` has it open for reading;
// -1 when the process ends first or does not open it within a minute.
int OpenFifoWriter(const std::string& path, pid_t pid) {
  for (int i = 0; i < 12000; ++i) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    siginfo_t info{};
    if (errno != ENXIO || waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// Waits until `pid` sleeps in a read of a pipe or FIFO (its wait channel);
// false after a minute.
bool WaitsOnAPipe(pid_t pid) {
  for (int i = 0; i < 60000; ++i) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    if (where.find("pipe_read") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Waits until `pid` has taken signal `sig` (no longer pending in
// /proc/PID/status, its handler run) or has ended; false after a minute.
bool SignalTaken(pid_t pid, int sig) {
  const unsigned long long bit = 1ull << (sig - 1);
  for (int i = 0; i < 60000; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool pending = false, seen = false;
    while (std::getline(status, line)) {
      if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return true;
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
        seen = true;
        if (std::stoull(line.substr(7), nullptr, 16) & bit) pending = true;
      }
    }
    if (!seen) return true;  // gone
    if (!pending) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(TlgmakeOutput, LeavesNoTemporaryFileWhateverEndsTheRun) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "> 1001\n1 2\n1 3\n";
  dir.Write("in.txt", text);
  dir.Write("out.tlg", "old");

  // Past the file size limit: a reported failure, not a death by SIGXFSZ.
  RunSpec limited;
  limited.args = {"-o", "out.tlg", "in.txt"};
  limited.file_size_limit = 4096;
  Outcome r = Tlgmake(dir, limited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: out.tlg: File too large\n");
  EXPECT_EQ(AllNames(dir), (std::vector<std::string>{"in.txt", "out.tlg"}));
  EXPECT_EQ(dir.Read("out.tlg"), "old");

  // A signal while the output is being made, the input still coming.
  ASSERT_EQ(mkfifo(dir.At("fifo.txt").c_str(), 0644), 0);
  dir.Write("map.tlg", Records({{1000, 0, 0}, {1, 1, 1}}));
  for (int sig : {SIGQUIT, SIGTERM, SIGINT, SIGHUP}) {
    for (bool ogr : {false, true}) {
      RunSpec run;
      run.args = ogr ? std::vector<std::string>{"--to", "GPKG", "out.gpkg", "fifo.txt"}
                     : std::vector<std::string>{"-o", "out.tlg", "in.txt", "fifo.txt"};
      const pid_t pid = Start(dir, run);
      const int fifo = OpenFifoWriter(dir.At("fifo.txt"), pid);
      if (fifo < 0) {
        kill(pid, SIGKILL);
        Finish(dir, pid);
        FAIL() << "tlgmake did not open the FIFO";
      }
      const std::string some = ogr ? Records({{1000, 0, 0}, {1, 1, 1}, {1001, 2, 2}}) : "0 0\n";
      ASSERT_EQ(write(fifo, some.data(), some.size()), static_cast<ssize_t>(some.size()));
      if (ogr) {
        // Signalled once the output folder is there beside the test's files.
        for (int i = 0; i < 12000 && AllNames(dir).size() < 5; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(AllNames(dir).size(), 5u) << "no output folder";
      } else {
        // Signalled once it has read what was written and waits for more.
        EXPECT_TRUE(WaitsOnAPipe(pid));
      }
      kill(pid, sig);
      // The FIFO's end only once the signal is taken: a run that read the
      // end first would finish its output before the signal came.
      EXPECT_TRUE(SignalTaken(pid, sig));
      close(fifo);
      r = Finish(dir, pid);
      EXPECT_EQ(r.status, 128 + sig) << sig << " " << r.err;
      EXPECT_EQ(AllNames(dir), (std::vector<std::string>{"fifo.txt", "in.txt", "map.tlg", "out.tlg"}))
          << "signal " << sig << (ogr ? " in --to" : "");
      EXPECT_EQ(dir.Read("out.tlg"), "old");
    }
  }
}

}  // namespace
