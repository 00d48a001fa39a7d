// ORBVIEW as a whole: the dialogue and its refusals, the error reports, the
// end of the run on every display, and both builds drawing the same dots.
// Whole runs through the programs with piped input and a snapshot.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>


namespace {

// The programs keep 30 characters of the file name, fewer than a checkout's
// path may take, so every run starts in the world map's directory and names
// the map by its plain name.
const std::string kWorldPath = TERRALOG_WORLD_MAP;
const std::string kWorldDir = kWorldPath.substr(0, kWorldPath.rfind('/') + 1);
const std::string kWorld = kWorldPath.substr(kWorldPath.rfind('/') + 1);

// A scratch file name of this test process: the tests run in parallel.
std::string Scratch(const std::string& name) {
  return testing::TempDir() + std::to_string(::getpid()) + "-" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs `exe` with `input` on stdin, the screen off and the picture saved to
// `snapshot` when that is not empty.
RunResult RunProgram(const std::string& exe, const std::string& input, const std::string& snapshot = "") {
  const std::string in = Scratch("orbview-in"), out = Scratch("orbview-out"),
                    err = Scratch("orbview-err");
  WriteFile(in, input);
  std::remove(snapshot.c_str());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("TERRALOG_SCREEN", "none", 1);
    if (snapshot.empty()) ::unsetenv("TERRALOG_SNAPSHOT");
    else ::setenv("TERRALOG_SNAPSHOT", snapshot.c_str(), 1);
    ::dup2(::open(in.c_str(), O_RDONLY), 0);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (::chdir(kWorldDir.c_str()) != 0) ::_exit(126);
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  RunResult r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

struct Png {
  int width = 0, height = 0;
  std::vector<png_byte> rgb;  // top row first
  bool Lit(int x, int row) const {
    const size_t i = (static_cast<size_t>(row) * width + x) * 3;
    return rgb[i] != 0 || rgb[i + 1] != 0 || rgb[i + 2] != 0;
  }
};

Png ReadPng(const std::string& path) {
  Png p;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return p;
  img.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) return Png{};
  p.width = static_cast<int>(img.width);
  p.height = static_cast<int>(img.height);
  return p;
}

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

TEST(OrbviewProgram, RefusedAnswersBringTheirPromptAgainSilently) {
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
    const RunResult r = RunProgram(ORBVIEW_EXE, c.answers + kWorld + "\n\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Repeat(Title(), c.menus) + "\n\n\n" + Repeat(kLat, c.lats) +
                         Repeat(kLon, c.lons) + Repeat(kAlt, c.alts) + "\n" + kFile + "\a")
        << c.answers;
  }
}

TEST(OrbviewProgram, BadAnswersEndTheRunWithAReport) {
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
  const std::string snap = Scratch("orbview-bad.png");
  for (const Case& c : cases) {
    const RunResult r = RunProgram(ORBVIEW_EXE, c.input, snap);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.in_report), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.out.find('\a'), std::string::npos) << c.name;
    EXPECT_FALSE(std::ifstream(snap).good()) << c.name << ": graphics were never started";
  }
}

TEST(OrbviewProgram, FileNameIsCutAtThirtyCharacters) {
  const std::string name = Scratch("m");
  ASSERT_LE(name.size(), 30u);
  const std::string kept = name + std::string(30 - name.size(), 'x');
  WriteFile(kept, "");
  const RunResult r = RunProgram(ORBVIEW_EXE, "1\n0\n0\n100\n" + kept + "yyyy\n\r");
  EXPECT_EQ(r.status, 0) << r.err;
  std::remove(kept.c_str());
}

// Every display: the rim fills the screen's height, typing at the message
// leaves no trace, and the software build draws the same picture.
TEST(OrbviewProgram, EveryDisplayBothBuildsSamePicture) {
  struct Case {
    int choice, width, height;
  };
  const Case cases[] = {{1, 320, 200}, {2, 640, 350}, {3, 640, 240}, {4, 640, 480}, {5, 640, 400}};
  for (const Case& c : cases) {
    for (const char* view : {"35\n-20\n30000\n", "-60\n170\n1\n", "90\n0\n700\n"}) {
      const std::string dialogue = std::to_string(c.choice) + "\n" + view + kWorld + "\n";
      const std::string a = Scratch("orbview-a.png"), b = Scratch("orbview-b.png"),
                        s = Scratch("orbview-s.png");
      ASSERT_EQ(RunProgram(ORBVIEW_EXE, dialogue + "\r", a).status, 0);
      ASSERT_EQ(RunProgram(ORBVIEW_EXE, dialogue + "Typed ^~` text\b\b\bxy\r", b).status, 0);
      ASSERT_EQ(RunProgram(ORBVIEW_SOFTFP_EXE, dialogue + "\r", s).status, 0);
      const std::string pa = ReadFile(a);
      ASSERT_FALSE(pa.empty());
      EXPECT_TRUE(pa == ReadFile(b)) << "display " << c.choice << " view " << view;
      EXPECT_TRUE(pa == ReadFile(s)) << "display " << c.choice << " view " << view;
      const Png png = ReadPng(a);
      ASSERT_EQ(png.width, c.width);
      ASSERT_EQ(png.height, c.height);
      // The rim reaches the top and the bottom row, give or take the
      // rounding of its centre and radius to whole dots.
      bool top = false, bottom = false;
      for (int x = 0; x < png.width; ++x) {
        top = top || png.Lit(x, 0) || png.Lit(x, 1);
        bottom = bottom || png.Lit(x, png.height - 1) || png.Lit(x, png.height - 2);
      }
      EXPECT_TRUE(top && bottom) << "display " << c.choice << " view " << view;
    }
  }
}

}  // namespace
