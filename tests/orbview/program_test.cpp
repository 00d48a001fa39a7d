// ORBVIEW as a whole: the dialogue and its refusals, the error reports, the
// end of the run on every display, and both builds drawing the same dots.
// Whole runs through the programs with piped input and a snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/png_file.h"
#include "tests/common/run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDir;

// The programs keep 30 characters of a file name, fewer than a checkout's
// path may take: every run starts in a scratch directory where the world
// map stands under its plain name.
const std::string kWorld = "world.tlg";

class OrbviewProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_symlink(TERRALOG_WORLD_MAP, dir_.At(kWorld));
  }

  // Runs `exe` with `input` on stdin and the picture saved to `snapshot` of
  // the scratch directory when that is not empty (the screen is off).
  RunResult Run(const std::string& exe, const std::string& input,
                const std::string& snapshot = "") {
    if (snapshot.empty()) {
      ::unsetenv("TERRALOG_SNAPSHOT");
    } else {
      std::filesystem::remove(dir_.At(snapshot));
      ::setenv("TERRALOG_SNAPSHOT", dir_.At(snapshot).c_str(), 1);
    }
    return testing_support::RunProgram(exe, dir_, input);
  }

  TempDir dir_;
};

using testing_support::PngPicture;
using testing_support::ReadPng;

bool Lit(const PngPicture& png, int x, int row) { return png.At(x, row) != 0; }

std::string Title() {
  return std::string(23, ' ') + "Satellite Projections\n" + std::string(31, ' ') + "using\n" +
         std::string(22, ' ') + "Terralog \n\n" + std::string(12, ' ') +
         "What type of microcomputer are you running ?\n\n" + std::string(7, ' ') +
         "1 = IBM PC or compatable with color graphics adapter\n" + std::string(7, ' ') +
         "2 = IBM AT with enhanced color graphics adapter\n" + std::string(7, ' ') +
         "3 = Z110 or Z120 with 32K video memory chips\n" + std::string(7, ' ') +
         "4 = Z110 or Z120 with 64K video memory chips\n" + std::string(7, ' ') +
         "5 = IBM PC with IDS 440 video display card\n";
}
const std::string kLat = "Enter satellite latitude <-90.0 thru 90.0> ";
const std::string kLon = "Enter satellite longitude <-180.0 thru 180.0> ";
const std::string kAlt = "Enter satellite altitude in NM <1.0 thru 30000.0> ";
const std::string kFile = "Enter the name of the map data file > ";

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST_F(OrbviewProgram, RefusedAnswersBringTheirPromptAgainSilently) {
  struct Case {
    std::string answers;
    int menus, lats, lons, alts;
  };
  const Case cases[] = {
      {"0\n6\n1\n-90.5\n-90\n180.5\n180\n0.5\n30001\n30000\n", 3, 2, 2, 3},
      {"-3\n5\n90.5\n90\n-180.5\n-180\n1\n", 2, 2, 2, 1},
      {"2\n  45.5  \n\n-0.0\n1e2\n", 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(ORBVIEW_EXE, c.answers + kWorld + "\n\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Repeat(Title(), c.menus) + "\n\n\n" + Repeat(kLat, c.lats) +
                         Repeat(kLon, c.lons) + Repeat(kAlt, c.alts) + "\n" + kFile + "\a")
        << c.answers;
  }
}

TEST_F(OrbviewProgram, BadAnswersEndTheRunWithAReport) {
  struct Case {
    const char* name;
    std::string input;
    std::string in_report;
  };
  const Case cases[] = {
      {"display not a number", "x\n", "x"},
      {"display beyond 16 bits", "40000\n", "40000"},
      {"latitude not a number", "1\nnorth\n", "north"},
      {"input ends", "1\n10\n", "longitude"},
      {"missing map file", "1\n0\n0\n100\nno-such-map.tlg   \n", "\"no-such-map.tlg\""},
  };
  const std::string snap = "orbview-bad.png";
  for (const Case& c : cases) {
    const RunResult r = Run(ORBVIEW_EXE, c.input, snap);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.in_report), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.out.find('\a'), std::string::npos) << c.name;
    EXPECT_FALSE(dir_.Exists(snap)) << c.name << ": graphics were never started";
  }
}

TEST_F(OrbviewProgram, FileNameIsCutAtThirtyCharacters) {
  const std::string kept = "m" + std::string(29, 'x');
  dir_.Write(kept, "");
  const RunResult r = Run(ORBVIEW_EXE, "1\n0\n0\n100\n" + kept + "yyyy\n\r");
  EXPECT_EQ(r.status, 0) << r.err;
}

// Every display: the rim fills the screen's height, typing at the message
// leaves no trace, and the software build draws the same picture.
TEST_F(OrbviewProgram, EveryDisplayBothBuildsSamePicture) {
  struct Case {
    int choice, width, height;
  };
  const Case cases[] = {{1, 320, 200}, {2, 640, 350}, {3, 640, 240}, {4, 640, 480}, {5, 640, 400}};
  for (const Case& c : cases) {
    for (const char* view : {"35\n-20\n30000\n", "-60\n170\n1\n", "90\n0\n700\n"}) {
      const std::string dialogue = std::to_string(c.choice) + "\n" + view + kWorld + "\n";
      const std::string a = "orbview-a.png", b = "orbview-b.png", s = "orbview-s.png";
      ASSERT_EQ(Run(ORBVIEW_EXE, dialogue + "\r", a).status, 0);
      ASSERT_EQ(Run(ORBVIEW_EXE, dialogue + "Typed ^~` text\b\b\bxy\r", b).status, 0);
      ASSERT_EQ(Run(ORBVIEW_SOFTFP_EXE, dialogue + "\r", s).status, 0);
      const std::string pa = dir_.Read(a);
      ASSERT_FALSE(pa.empty());
      EXPECT_TRUE(pa == dir_.Read(b)) << "display " << c.choice << " view " << view;
      EXPECT_TRUE(pa == dir_.Read(s)) << "display " << c.choice << " view " << view;
      const PngPicture png = ReadPng(dir_.At(a));
      ASSERT_EQ(png.width, c.width);
      ASSERT_EQ(png.height, c.height);
      // The rim reaches the top and the bottom row, give or take the
      // rounding of its centre and radius to whole dots.
      bool top = false, bottom = false;
      for (int x = 0; x < png.width; ++x) {
        top = top || Lit(png, x, 0) || Lit(png, x, 1);
        bottom = bottom || Lit(png, x, png.height - 1) || Lit(png, x, png.height - 2);
      }
      EXPECT_TRUE(top && bottom) << "display " << c.choice << " view " << view;
    }
  }
}

// Threads that cannot all be made (the address space limited to 60 MB,
// 64 threads asked for): the pass goes on with fewer, down to one, and
// draws the same picture as one thread.
TEST_F(OrbviewProgram, TooFewThreadsForTheSettingSamePicture) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit";
#endif
  std::vector<MapRecord> recs;
  uint32_t seed = 7031;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  int lat = 0, lon = 0;
  for (int i = 0; i < 300000; ++i) {
    if (i % 150 == 0) {
      lat = static_cast<int>(next() % 10801) - 5400;
      lon = static_cast<int>(next() % 21601) - 10800;
      recs.push_back({static_cast<int16_t>(1000 + next() % 7000), static_cast<int16_t>(lat),
                      static_cast<int16_t>(lon)});
      continue;
    }
    lat = std::clamp(lat + static_cast<int>(next() % 25) - 12, -5400, 5400);
    lon = std::clamp(lon + static_cast<int>(next() % 25) - 12, -10800, 10800);
    recs.push_back({1, static_cast<int16_t>(lat), static_cast<int16_t>(lon)});
  }
  dir_.Write("lines.tlg", testing_support::Records(recs));
  const std::string dialogue = "2\n20\n10\n3000\nlines.tlg\n\r";
  std::string pictures[2];
  for (int i = 0; i < 2; ++i) {
    testing_support::RunOptions o;
    o.args = {"-c", i == 0 ? "exec \"$0\"" : "ulimit -v 60000 && exec \"$0\"", ORBVIEW_EXE};
    o.env = {{"TERRALOG_THREADS", i == 0 ? "1" : "64"},
             {"TERRALOG_SNAPSHOT", dir_.At("limited.png")}};
    const RunResult r = testing_support::RunProgram("/bin/sh", dir_.path(), dialogue, o);
    ASSERT_EQ(r.status, 0) << r.err;
    pictures[i] = dir_.Read("limited.png");
  }
  ASSERT_FALSE(pictures[0].empty());
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

}  // namespace
