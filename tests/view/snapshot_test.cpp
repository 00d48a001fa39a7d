// Snapshots: written at the return to text and at an exit in graphics, one
// pixel per dot, the dot's shape in pHYs; written whole or not at all, never
// over a file the program reads; a file that cannot be written ends the
// program with the error report.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/input_files.h"
#include "pc/pc.h"
#include "tests/common/png_file.h"
#include "view/view.h"

namespace {

using testing_support::PngPicture;
using testing_support::ReadPng;

// A 320-dot picture with a few coloured dots, line 0 and line 199 marked.
void DrawCgaPicture() {
  pc::Out(pc::kColourSelect, 0x21);
  pc::Out(pc::kModeControl, 0x0A);
  pc::Poke(0xB800, 0x0000, 0b11'10'01'00);
  pc::Poke(0xB800, 0x2000 + 99 * 80 + 79, 0x03);
}

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERRALOG_SCREEN", "none", 0);
    pc::Reset();
    path_ = ::testing::TempDir() + "pc_snapshot_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
    std::remove(path_.c_str());
    ::setenv("TERRALOG_SNAPSHOT", path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TERRALOG_SNAPSHOT");
    pc::Reset();
    std::remove(path_.c_str());
  }
  void ExpectShownPicture(const PngPicture& png) {
    pc::Picture shown;
    pc::MonitorPicture(shown);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, shown.width);
    EXPECT_EQ(png.height, shown.height);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
    EXPECT_TRUE(png.rgb == testing_support::RgbDots(shown.rgb))
        << "pixels differ from the monitor's picture";
  }
  std::string path_;
};

TEST_F(Snapshot, WrittenAtTheReturnToText) {
  DrawCgaPicture();
  pc::EnteringGraphics();
  pc::LeavingGraphics();
  const PngPicture png = ReadPng(path_);
  ExpectShownPicture(png);
  EXPECT_EQ(png.phys_x, 6u);
  EXPECT_EQ(png.phys_y, 5u);
  EXPECT_EQ(png.phys_unit, PNG_RESOLUTION_UNKNOWN);
  // Row 0 is the top line: the dots of B800:0000 come first.
  ASSERT_GE(png.rgb.size(), 4u);
  EXPECT_EQ(png.rgb[0], 0xAAAAAAu);  // value 3, palette 1: light grey
  EXPECT_EQ(png.rgb[3], 0x0000AAu);  // value 0: blue background
  EXPECT_EQ(png.rgb.back(), 0xAAAAAAu);
}

TEST_F(Snapshot, WrittenAtAnExitInGraphics) {
  EXPECT_EXIT(
      {
        pc::BiosSetMode(0x10);
        pc::BiosWriteDot(13, 0, 10, 10);
        pc::EnteringGraphics();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  pc::BiosSetMode(0x10);
  pc::BiosWriteDot(13, 0, 10, 10);
  const PngPicture png = ReadPng(path_);
  ExpectShownPicture(png);
  EXPECT_EQ(png.phys_x, 48u);
  EXPECT_EQ(png.phys_y, 35u);
}

// A folder of its own for each case, with what is in it.
class SnapshotTarget : public Snapshot {
 protected:
  void SetUp() override {
    Snapshot::SetUp();
    dir_ = ::testing::TempDir() + "pc_snapshot_dir_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
  }
  void TearDown() override {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir_);
    Snapshot::TearDown();
  }
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(At(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

// A write that fails ends the program with the report and status 1, at
// the return to text and at an exit in graphics alike, and leaves the old
// file whole and no other file behind.
TEST_F(SnapshotTarget, AFailedWriteEndsTheProgramAndLeavesTheOldFileWhole) {
  enum class Setup { None, OldFile, Folder, ReadOnlyFolder, SizeLimit };
  const struct {
    const char* what;
    std::string path;
    Setup setup;
  } cases[] = {
      {"a full device", "/dev/full", Setup::None},
      {"a missing folder", At("missing/x.png"), Setup::None},
      {"a folder", At("folder"), Setup::Folder},
      {"no permission", At("locked/x.png"), Setup::ReadOnlyFolder},
      {"the file size limit, over an old file", At("old.png"), Setup::SizeLimit},
  };
  for (const auto& c : cases)
    for (const bool at_exit : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (at_exit ? ", at exit" : ", at the return to text"));
      if (c.setup == Setup::ReadOnlyFolder && ::geteuid() == 0) continue;  // root may write anyway
      if (c.setup == Setup::Folder) std::filesystem::create_directory(At("folder"));
      if (c.setup == Setup::ReadOnlyFolder) {
        std::filesystem::create_directory(At("locked"));
        std::filesystem::permissions(At("locked"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec);
      }
      if (c.setup == Setup::SizeLimit) Write("old.png", "the old picture");
      const std::vector<std::string> before = Names();
      ::setenv("TERRALOG_SNAPSHOT", c.path.c_str(), 1);
      EXPECT_EXIT(
          {
            if (c.setup == Setup::SizeLimit) {
              std::signal(SIGXFSZ, SIG_IGN);
              rlimit limit{};  // room for the report, not for the picture
              limit.rlim_cur = limit.rlim_max = 1000;
              ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            DrawCgaPicture();
            for (uint16_t at = 0; at < 0x4000; ++at) pc::Poke(0xB800, at, static_cast<uint8_t>(at * 97 >> 3));
            pc::EnteringGraphics();
            if (!at_exit) pc::LeavingGraphics();
            std::exit(0);
          },
          ::testing::ExitedWithCode(1), "cannot write snapshot \"" + c.path + "\": ");
      EXPECT_EQ(Names(), before);
      if (c.setup == Setup::SizeLimit) {
        EXPECT_EQ(Read("old.png"), "the old picture");
      }
      if (std::filesystem::exists(At("locked")))
        std::filesystem::permissions(At("locked"), std::filesystem::perms::owner_all);
      std::filesystem::remove_all(At("locked"));
      std::filesystem::remove_all(At("folder"));
    }
}

// A full disk gives the system's reason, not the encoder's.
TEST_F(SnapshotTarget, AFullDiskSaysSo) {
  ::setenv("TERRALOG_SNAPSHOT", "/dev/full", 1);
  EXPECT_EXIT(
      {
        DrawCgaPicture();
        pc::EnteringGraphics();
        pc::LeavingGraphics();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "cannot write snapshot \"/dev/full\": No space left on device");
}

// Never over a file the program reads, whatever name or link leads to it:
// one it noted as read, or one it has open for reading now.
TEST_F(SnapshotTarget, NeverWritesOverAFileTheProgramReads) {
  const std::string map = "map.tlg", answers = "answers.txt";
  Write(map, std::string("\x06\x00\x01\x00\x02\x00", 6));
  Write(answers, "2\n");
  std::filesystem::create_symlink(At(map), At("link.png"));
  std::filesystem::create_hard_link(At(map), At("hard.png"));
  std::filesystem::create_symlink(At(answers), At("answers-link.png"));
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"its name", At(map)},
      {"another path", dir_ + "/./" + map},
      {"a symbolic link", At("link.png")},
      {"a hard link", At("hard.png")},
      {"standard input, through a link", At("answers-link.png")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("TERRALOG_SNAPSHOT", c.path.c_str(), 1);
    EXPECT_EXIT(
        {
          const int fd = ::open(At(map).c_str(), O_RDONLY);
          fileio::NoteInputFile(fd);
          ::close(fd);  // read and closed: still the program's input
          const int in = ::open(At(answers).c_str(), O_RDONLY);
          ::dup2(in, 0);
          DrawCgaPicture();
          pc::EnteringGraphics();
          pc::LeavingGraphics();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "cannot write snapshot .*: the program reads that file");
    EXPECT_EQ(Read(map), std::string("\x06\x00\x01\x00\x02\x00", 6));
    EXPECT_EQ(Read(answers), "2\n");
  }
  EXPECT_TRUE(std::filesystem::is_symlink(At("link.png")));
}

// An old file is replaced whole, keeping its mode; a link is written
// through, and stays a link.
TEST_F(SnapshotTarget, ReplacesAnOldFileKeepingItsModeAndWritesThroughALink) {
  Write("old.png", "the old picture");
  std::filesystem::permissions(At("old.png"), std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write |
                                                  std::filesystem::perms::group_read,
                               std::filesystem::perm_options::replace);
  std::filesystem::create_symlink("old.png", At("link.png"));
  for (const char* name : {"old.png", "link.png"}) {
    SCOPED_TRACE(name);
    Write("old.png", "the old picture");
    ::setenv("TERRALOG_SNAPSHOT", At(name).c_str(), 1);
    pc::Reset();
    DrawCgaPicture();
    pc::EnteringGraphics();
    pc::LeavingGraphics();
    ExpectShownPicture(ReadPng(At("old.png")));
    EXPECT_EQ(std::filesystem::status(At("old.png")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_TRUE(std::filesystem::is_symlink(At("link.png")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.png", "old.png"}));
  }
}

TEST_F(Snapshot, ATextScreenIsNotSnapshotted) {
  pc::BiosSetMode(3);
  pc::EnteringGraphics();
  ::testing::internal::CaptureStderr();
  pc::LeavingGraphics();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ReadPng(path_).ok);
  EXPECT_NE(err.find(path_), std::string::npos) << err;
}

TEST(DotShape, GivesTheDotsProportionsOnTheFourByThreeScreen) {
  struct Case {
    int width, height;
    uint32_t x, y;  // dots per unit: a dot is y wide and x high
  } const cases[] = {
      {320, 200, 6, 5}, {640, 200, 12, 5}, {640, 350, 48, 35},
      {640, 240, 2, 1}, {640, 480, 1, 1},  {640, 400, 6, 5},
  };
  for (const Case& c : cases) {
    const pc::DotDensity d = pc::DotShape(c.width, c.height);
    EXPECT_EQ(d.x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(d.y, c.y) << c.width << "x" << c.height;
  }
}

}  // namespace
