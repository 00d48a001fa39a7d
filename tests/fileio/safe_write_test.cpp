// The one safe writer: where a name leads, what it refuses, and a file that
// lands whole with the old one's mode or not at all.
#include "fileio/safe_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fileio/input_files.h"
#include "tests/common/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Writes `bytes` to the target `name` in `dir` and commits (or not).
bool Write(const TempDir& dir, const std::string& name, const std::string& bytes, bool commit,
           fileio::WriteTarget* out = nullptr) {
  fileio::WriteTarget t;
  if (!fileio::ResolveTarget(dir.At(name), {}, t)) {
    // Hands out the target on refusal too, so a caller can read the reason.
    if (out) *out = t;
    return false;
  }
  fileio::SafeWriter w;
  // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that yields
  // a bool.
  EXPECT_TRUE(w.Open(t)) << std::strerror(errno);
  EXPECT_EQ(write(w.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  if (out) *out = t;
  // Without `commit` this returns true and lets `w` go out of scope uncommitted, which is how the
  // tests abandon a write.
  return !commit || w.Commit();
}

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  // Walks subfolders too, so a temporary file left beside the real target in maps would show up as
  // an extra name.
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  // Drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  return st.st_mode & 07777;
}

TEST(SafeWrite, ReplacesWhatTheNameLeadsToKeepingItsModeAndTheLinks) {
  TempDir dir;
  fs::create_directory(dir.path() / "maps");
  dir.Write("maps/real", "old");
  chmod(dir.At("maps/real").c_str(), 0640);
  fs::create_symlink("maps/real", dir.path() / "link");
  fs::create_symlink("link", dir.path() / "chain");
  fs::create_symlink("maps/new", dir.path() / "dangling");
  // Each pass writes the link's own name as the content, so the two writes can be told apart, and
  // maps/real ends up holding "chain".
  for (const char* name : {"link", "chain"}) {
    ASSERT_TRUE(Write(dir, name, name, true));
    // A rename onto the link's own name would have put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(dir.path() / name));
    EXPECT_EQ(dir.Read("maps/real"), name);
    EXPECT_EQ(Mode(dir.At("maps/real")), 0640u);
  }
  ASSERT_TRUE(Write(dir, "dangling", "new", true));
  EXPECT_EQ(dir.Read("maps/new"), "new");
  // umask can only be read by setting it, so it is put back at once. With a mask of 022 the new
  // file should have mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(Mode(dir.At("maps/new")), 0666u & ~mask);
  // Abandoned: the old file stands, nothing else is left.
  ASSERT_TRUE(Write(dir, "link", "never", false));
  EXPECT_EQ(dir.Read("maps/real"), "chain");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"chain", "dangling", "link", "maps", "new", "real"}));
}

TEST(SafeWrite, RefusesFoldersLoopsInputsAndUnlessAskedDevices) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink("loop", dir.path() / "loop");
  ASSERT_EQ(mkfifo(dir.At("fifo").c_str(), 0644), 0);
  dir.Write("input", "read by the program");
  // Stays open until the cases are done, so the noted input is still a live descriptor while
  // "input" is resolved.
  const int in = open(dir.At("input").c_str(), O_RDONLY);
  fileio::NoteInputFile(in);
  struct Case {
    const char* name;
    fileio::Problem problem;
    int error;
  };
  // A folder and a FIFO share one problem code, and only the folder carries an errno. A missing
  // parent folder is no refusal at this stage.
  for (const Case& c : {Case{"folder", fileio::Problem::kNotRegular, EISDIR},
                        Case{"loop", fileio::Problem::kSystem, ELOOP},
                        Case{"fifo", fileio::Problem::kNotRegular, 0},
                        Case{"input", fileio::Problem::kIsInput, 0},
                        Case{"nofolder/x", fileio::Problem::kNone, 0}}) {
    fileio::WriteTarget t;
    const bool ok = fileio::ResolveTarget(dir.At(c.name), {}, t);
    EXPECT_EQ(ok, c.problem == fileio::Problem::kNone) << c.name;
    EXPECT_EQ(t.problem, c.problem) << c.name;
    EXPECT_EQ(t.error, c.error) << c.name;
  }
  // A missing folder fails at the opening, with the system's reason.
  fileio::WriteTarget t;
  ASSERT_TRUE(fileio::ResolveTarget(dir.At("nofolder/x"), {}, t));
  fileio::SafeWriter w;
  EXPECT_FALSE(w.Open(t));
  EXPECT_EQ(errno, ENOENT);
  close(in);
  EXPECT_TRUE(fileio::SameFile(0, 0));
}

TEST(SafeWrite, WritesADeviceInPlaceWhereAskedAndAFullOneGivesTheSystemsReason) {
  fileio::WriteTarget t;
  EXPECT_FALSE(fileio::ResolveTarget("/dev/full", {}, t));
  EXPECT_EQ(t.problem, fileio::Problem::kNotRegular);
  // Reuses `t`, which still holds the refusal from the call before, so a successful resolve must
  // not be misled by old contents.
  ASSERT_TRUE(fileio::ResolveTarget("/dev/full", {fileio::Special::kWriteInPlace, false}, t));
  EXPECT_TRUE(t.in_place);
  fileio::SafeWriter w;
  ASSERT_TRUE(w.Open(t));
  // /dev/full fails every write with ENOSPC. Commit still succeeds afterwards, so a caller learns
  // of the loss only by checking its own writes.
  EXPECT_EQ(write(w.fd(), "x", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(w.Commit());
  // The device node must still be there, not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

}  // namespace
