// The live view run as a script would run it: keys on standard input with
// no view, the last frame saved (TERRALOG_SNAPSHOT), and the plain run that
// the live view prints at its end run to compare pictures dot for dot.
#include <gtest/gtest.h>

#include <sys/stat.h>

// GCC 12 warns of overlapping copies in "text" + std::string where there
// are none (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/png_file.h"
#include "tests/common/run_program.h"

namespace {

using testing_support::PngPicture;
using testing_support::ReadPng;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::Stdout;
using testing_support::TempDir;

// Ties an executable to the command name its closing line carries. InputOf checks that line's tail
// against command, so a build passes only if it prints its own name, "orbview-softfp" and not
// "orbview".
struct Build {
  const char* exe;
  const char* command;
};

// The plain run's input from the line "printf '<format>' | <command>".
std::string InputOf(const std::string& line, const std::string& command) {
  const std::string head = "printf '", tail = "' | " + command;
  // The EXPECT checks report a malformed line but let the function go on. The plain if after them
  // is what stops a short line, where the unsigned subtractions below would wrap round to huge
  // values.
  EXPECT_EQ(line.rfind(head, 0), 0u) << line;
  EXPECT_GE(line.size(), head.size() + tail.size()) << line;
  if (line.size() < head.size() + tail.size()) return "";
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
  const std::string f = line.substr(head.size(), line.size() - head.size() - tail.size());
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    // A single quote inside a single-quoted shell word is written as four characters: close,
    // escaped quote, reopen. The step of 3 and the loop's own ++i pass over all four, so it'\''s
    // becomes it's.
    if (f.compare(i, 4, "'\\''") == 0) {
      out += '\'';
      i += 3;
    } else if (f[i] == '\\' && i + 1 < f.size()) {
      // A backslash before n gives a newline, and before another character gives that character,
      // so a doubled backslash yields one.
      out += f[i + 1] == 'n' ? '\n' : f[i + 1];
      ++i;
    } else if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '%') {
      // printf takes a lone percent sign as the start of a conversion, so a literal one arrives
      // doubled and is halved here.
      out += '%';
      ++i;
    } else {
      out += f[i];
    }
  }
  return out;
}

// Newlines at the end go first, or a text that ends in one would yield an empty last line:
// "a\nb\n\n" gives "b". Text without a newline comes back whole, and empty text stays empty.
std::string LastLine(const std::string& s) {
  std::string t = s;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Owns a temporary directory with its own copy of the map, so snapshots and recordings of one case
// can't be mistaken for another's. The short name world.tlg matters too: both programs refuse map
// names that are too long, which a full path could be.
class LiveRun {
 public:
  LiveRun() {
    std::filesystem::copy_file(TERRALOG_WORLD_MAP, dir_.At("world.tlg"));
  }
  const TempDir& dir() const { return dir_; }

  // Runs `exe --live args` with `keys`; the last frame in `snapshot`.
  RunResult Live(const std::string& exe, const std::vector<std::string>& args, const std::string& keys,
                 const std::string& snapshot, const std::string& dialogue = "") {
    RunOptions o;
    o.args = {"--live"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.env = {{"TERRALOG_SCREEN", "none"}, {"TERRALOG_SNAPSHOT", dir_.At(snapshot)}};
    // The answers and the keys share one standard input. The dialogue must come first, because the
    // program asks its questions before the view starts to take keys.
    return RunProgram(exe, dir_.path(), dialogue + keys, o);
  }

  RunResult Plain(const std::string& exe, const std::string& input, const std::string& snapshot) {
    RunOptions o;
    o.env = {{"TERRALOG_SCREEN", "none"}, {"TERRALOG_SNAPSHOT", dir_.At(snapshot)}};
    return RunProgram(exe, dir_.path(), input, o);
  }

  // The live run's last frame against the plain run of the answers it
  // prints; returns the printed line.
  std::string ExpectSamePicture(const Build& b, const std::vector<std::string>& args,
                                const std::string& keys, const std::string& dialogue = "") {
    // The closing line is the link between the two runs: the live run prints it on standard error,
    // InputOf turns it back into answers, and the plain run draws from those alone. The keys must
    // end the view, or there is no closing line to read.
    const RunResult live = Live(b.exe, args, keys, "live.png", dialogue);
    EXPECT_EQ(live.status, 0) << live.err;
    const std::string line = LastLine(live.err);
    const RunResult plain = Plain(b.exe, InputOf(line, b.command), "plain.png");
    EXPECT_EQ(plain.status, 0) << plain.err;
    const PngPicture a = ReadPng(dir_.At("live.png")), e = ReadPng(dir_.At("plain.png"));
    EXPECT_EQ(a.width, e.width);
    EXPECT_EQ(a.height, e.height);
    // Compared with == inside EXPECT_TRUE so that a mismatch prints the closing line and not two
    // whole pictures of bytes.
    EXPECT_TRUE(a.rgb == e.rgb) << "the live frame differs from the plain run's picture: " << line;
    return line;
  }

 private:
  TempDir dir_;
};

const Build kOrbview[] = {{ORBVIEW_EXE, "orbview"}, {ORBVIEW_SOFTFP_EXE, "orbview-softfp"}};

// An extended key is two bytes, zero and then a code. The string is made by length because a
// literal starting with a zero byte would convert to an empty std::string.
std::string Ext(int code) {
  std::string s(2, '\0');
  s[1] = static_cast<char>(code);
  return s;
}
const std::string kUp = Ext(72), kDown = Ext(80), kLeft = Ext(75), kRight = Ext(77),
                  kPgUp = Ext(73), kPgDn = Ext(81), kHome = Ext(71);

// One row of a key table, shared by the orbview and boxmap tests. The keys leave out the Enter
// that ends the view; the test loops append it.
struct OrbCase {
  const char* what;
  std::vector<std::string> args;
  std::string keys;
  std::string answers;  // the plain run's input the live view prints
  bool bell;            // a move was refused
};

TEST(OrbviewLive, EveryKeySequenceEndsOnThePlainRunsPicture) {
  const std::vector<std::string> at = {"--display", "2", "--lat", "38", "--lon", "15",
                                       "--altitude", "3000", "--map", "world.tlg"};
  // Copies the option list and replaces the values of the named options. Both lists are name and
  // value pairs, hence the steps of 2; a name that isn't in the base list changes nothing.
  auto with = [&](std::vector<std::string> changes) {
    std::vector<std::string> a = at;
    for (size_t i = 0; i + 1 < changes.size(); i += 2)
      for (size_t k = 0; k + 1 < a.size(); k += 2)
        if (a[k] == changes[i]) a[k + 1] = changes[i + 1];
    return a;
  };
  // At 3000 nm the satellite sees 115.5 degrees of arc: steps of 11.6.
  const OrbCase cases[] = {
      {"no key", at, "", "2\n38\n15\n3000\nworld.tlg\n", false},
      {"arrows", at, kUp + kRight + kRight + kDown + kLeft, "2\n38\n26.6\n3000\nworld.tlg\n", false},
      {"page keys", at, kPgUp + kPgDn + kPgDn, "2\n-26\n15\n3000\nworld.tlg\n", false},  // 90, then down twice
      {"closer and farther", at, "++-", "2\n38\n15\n2400\nworld.tlg\n", false},
      {"east across 180", with({"--lon", "175"}), kRight, "2\n38\n-173.4\n3000\nworld.tlg\n", false},
      {"west across 180", with({"--lon", "-175"}), kLeft, "2\n38\n173.4\n3000\nworld.tlg\n", false},
      {"north pole", with({"--lat", "85"}), kUp + kUp, "2\n90\n15\n3000\nworld.tlg\n", true},
      {"south pole", with({"--lat", "-85"}), kDown + kDown, "2\n-90\n15\n3000\nworld.tlg\n", true},
      {"lowest altitude", with({"--altitude", "2"}), "+++", "2\n38\n15\n1\nworld.tlg\n", true},
      {"highest altitude", with({"--altitude", "29000"}), "---", "2\n38\n15\n30000\nworld.tlg\n", true},
      {"displays", at, "4" + kUp + "1" + "5" + "3", "3\n49.6\n15\n3000\nworld.tlg\n", false},
      {"home", at, "4++" + kUp + kHome, "2\n38\n15\n3000\nworld.tlg\n", false},
      {"other keys ignored", at, "xyz" + Ext(59), "2\n38\n15\n3000\nworld.tlg\n", false},
  };
  // Worked rows: east from 175 gives 186.6, which wraps to -173.4. A page key moves five steps, 58
  // degrees, so 90 falls to 32 and then -26. That row gets from 38 to 90 without a bell, so a move
  // cut short at a limit isn't a refused one; the pole rows need their second press to ring.
  for (const Build& b : kOrbview) {
    for (const OrbCase& c : cases) {
      SCOPED_TRACE(std::string(b.command) + ": " + c.what);
      LiveRun run;
      const std::string line = run.ExpectSamePicture(b, c.args, c.keys + "\r");
      // Equal pictures alone would also pass if a key moved the view wrongly but the closing line
      // agreed with it. The expected answers pin down where the keys must lead.
      EXPECT_EQ(InputOf(line, b.command), c.answers);
      // ExpectSamePicture hands back only the closing line, so the same keys run once more to get
      // at standard output, where the bell character shows up.
      const RunResult again = run.Live(b.exe, c.args, c.keys + "\r", "again.png");
      EXPECT_EQ(again.out.find('\a') != std::string::npos, c.bell);
    }
  }
}

TEST(OrbviewLive, TheDialogueAsksWhatNoOptionGives) {
  LiveRun run;
  // Only the latitude and the map file come from the options.
  const std::string line = run.ExpectSamePicture(kOrbview[0], {"--lat", "10", "--map", "world.tlg"},
                                                 kLeft + "q", "4\n-30\n500\n");
  // The dialogue supplied display 4, longitude -30 and altitude 500. One step at 500 nm is 5.8
  // degrees, so Left ends at -35.8. The line lists all five answers in the plain run's order,
  // wherever they came from.
  EXPECT_EQ(InputOf(line, "orbview"), "4\n10\n-35.8\n500\nworld.tlg\n");
  // Without options the whole dialogue, as a plain run asks it.
  const RunResult all = run.Live(ORBVIEW_EXE, {}, "\x1b", "all.png", "1\n0\n0\n100\nworld.tlg\n");
  const RunResult plain = run.Plain(ORBVIEW_EXE, "1\n0\n0\n100\nworld.tlg\n", "plain.png");
  EXPECT_EQ(all.status, 0);
  // The live output has to begin with the plain run's output less its last character; whatever
  // follows is not compared.
  EXPECT_EQ(all.out.substr(0, all.out.size() - 0).rfind(plain.out.substr(0, plain.out.size() - 1), 0), 0u);
  EXPECT_EQ(LastLine(all.err), "printf '1\\n0\\n0\\n100\\nworld.tlg\\n' | orbview");
}

TEST(OrbviewLive, OptionsOutOfRangeOrNoNumbersAreUsageErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--lat", "91"},       {"--lat", "-90.5"},   {"--lon", "180.1"}, {"--altitude", "0.5"},
      {"--altitude", "30001"}, {"--lat", "abc"},   {"--lat", "1e"},    {"--lat", "nan"},
      {"--display", "6"},    {"--display", "2.5"}, {"--lat"},          {"--speed", "3"},
      {"--map", "a-name-longer-than-thirty-chars.tlg"},
  };
  // One directory serves the whole list, since no refused run may leave a snapshot behind.
  LiveRun run;
  for (const auto& args : bad) {
    // Some entries are an option with its value missing, so the second element can't be taken for
    // granted.
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const RunResult r = run.Live(ORBVIEW_EXE, args, "", "x.png");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("(try --help)"), std::string::npos) << r.err;
    EXPECT_FALSE(run.dir().Exists("x.png"));
  }
}

TEST(OrbviewLive, AMapThatCannotBeOpenedGetsThePlainReport) {
  LiveRun run;
  const RunResult live = run.Live(ORBVIEW_EXE, {"--map", "missing.tlg"}, "", "x.png", "2\n0\n0\n100\n");
  const RunResult plain = run.Plain(ORBVIEW_EXE, "2\n0\n0\n100\nmissing.tlg\n", "y.png");
  EXPECT_EQ(live.status, plain.status);
  // The map is the last question, so the live dialogue above stops after the altitude and the
  // option supplies the name the plain run reads from its input.
  EXPECT_EQ(LastLine(live.err), LastLine(plain.err));
}

TEST(OrbviewLive, AMapFromAPipeIsReadIntoMemoryUpToOneGib) {
  LiveRun run;
  // A FIFO: its bytes are read whole before the first frame.
  ASSERT_EQ(::mkfifo(run.dir().At("map.fifo").c_str(), 0644), 0);
  // Opening a FIFO for writing blocks until something opens it for reading, so the writer needs a
  // thread of its own while the program runs on this one.
  std::thread writer([&] {
    std::ofstream(run.dir().At("map.fifo"), std::ios::binary) << run.dir().Read("world.tlg");
  });
  const RunResult live = run.Live(ORBVIEW_EXE, {"--display", "2", "--lat", "38", "--lon", "15",
                                                "--altitude", "3000", "--map", "map.fifo"},
                                  "\r", "live.png");
  // Joined before the ASSERT, which returns from the test on failure; destroying a thread that is
  // still joinable would terminate the whole test program.
  writer.join();
  ASSERT_EQ(live.status, 0) << live.err;
  run.Plain(ORBVIEW_EXE, "2\n38\n15\n3000\nworld.tlg\n", "plain.png");
  EXPECT_TRUE(ReadPng(run.dir().At("live.png")).rgb == ReadPng(run.dir().At("plain.png")).rgb);

  // Beyond 1 GiB: the report, status 1, nothing drawn.
  const RunResult huge = run.Live(ORBVIEW_EXE, {"--display", "2", "--lat", "38", "--lon", "15",
                                                "--altitude", "3000", "--map", "/dev/zero"},
                                  "\r", "huge.png");
  // /dev/zero never ends and reports no useful size, so the limit has to hold while bytes are
  // being read.
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.err, "orbview: the map data file is larger than 1 GiB, the most the live view reads: "
                      "\"/dev/zero\"\n");
  EXPECT_FALSE(run.dir().Exists("huge.png"));
}

TEST(OrbviewLive, EveryThreadCountDrawsTheSameFrame) {
  for (const char* threads : {"1", "3", "7"}) {
    SCOPED_TRACE(threads);
    LiveRun run;
    RunOptions o;
    o.args = {"--live", "--display", "2", "--lat", "38", "--lon", "15", "--altitude", "3000",
              "--map", "world.tlg"};
    // Built by hand because LiveRun::Live has no way to pass TERRALOG_THREADS. The reference
    // picture below comes from a run that doesn't set it.
    o.env = {{"TERRALOG_SCREEN", "none"},
             {"TERRALOG_SNAPSHOT", run.dir().At("live.png")},
             {"TERRALOG_THREADS", threads}};
    const RunResult live = RunProgram(ORBVIEW_EXE, run.dir().path(), kRight + "+\r", o);
    ASSERT_EQ(live.status, 0) << live.err;
    // Right is pressed at 3000 nm, so it moves 11.6 degrees to 26.6; the plus key then brings 3000
    // down to 2400.
    run.Plain(ORBVIEW_EXE, "2\n38\n26.6\n2400\nworld.tlg\n", "plain.png");
    EXPECT_TRUE(ReadPng(run.dir().At("live.png")).rgb == ReadPng(run.dir().At("plain.png")).rgb);
  }
}

// The recording, read by Python's imaging library: every frame recorded is
// the plain run's picture of the answers at that frame.
TEST(OrbviewLive, TheRecordingHoldsEveryFrameDrawnWhileRecording) {
  LiveRun run;
  const std::vector<std::string> at = {"--display", "2", "--lat", "38", "--lon", "15",
                                       "--altitude", "3000", "--map", "world.tlg"};
  // The first r starts the recording with the frame on view, Up and plus add two more, and the
  // second r stops it. The Right after that must not appear, which leaves three frames.
  const RunResult live = run.Live(ORBVIEW_EXE, at, "r" + kUp + "+r" + kRight + "\r", "live.png");
  ASSERT_EQ(live.status, 0) << live.err;
  ASSERT_TRUE(run.dir().Exists("orbview-0001.gif")) << live.err;
  const char* answers[] = {"2\n38\n15\n3000\nworld.tlg\n", "2\n49.6\n15\n3000\nworld.tlg\n",
                           "2\n49.6\n15\n2400\nworld.tlg\n"};
  std::string frames;
  for (int i = 0; i < 3; ++i) {
    const std::string png = "frame" + std::to_string(i) + ".png";
    ASSERT_EQ(run.Plain(ORBVIEW_EXE, answers[i], png).status, 0);
    frames += " " + run.dir().At(png);
  }
  const std::string script = run.dir().At("check.py");
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before python runs it. Both sides are converted to RGB because GIF frames may be stored
  // with a palette.
  std::ofstream(script) << R"(import sys
from PIL import Image, ImageSequence
gif = Image.open(sys.argv[1])
frames = [f.convert("RGB") for f in ImageSequence.Iterator(gif)]
want = [Image.open(p).convert("RGB") for p in sys.argv[2:]]
assert len(frames) == len(want), "%d frames, %d wanted" % (len(frames), len(want))
for i, (f, w) in enumerate(zip(frames, want)):
    assert f.size == w.size, "frame %d: size %s, wanted %s" % (i, f.size, w.size)
    assert f.tobytes() == w.tobytes(), "frame %d differs" % i
)";
  const std::string command = "/usr/bin/python3 " + script + " " + run.dir().At("orbview-0001.gif") + frames;
  // A failed assert makes python exit with a nonzero status, and so does a missing imaging
  // library; either one fails the test.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

const Build kBoxmap[] = {{BOXMAP_EXE, "boxmap"}, {BOXMAP_SOFTFP_EXE, "boxmap-softfp"}};

// The edges go north, south, east, west, the order in which boxmap's answers list them.
std::vector<std::string> Box(const char* n, const char* s, const char* e, const char* w) {
  return {"--display", "2", "--map", "world.tlg", "--north", n, "--south", s, "--east", e, "--west", w};
}

TEST(BoxmapLive, EveryKeySequenceEndsOnThePlainRunsPicture) {
  // The steps follow from the box: 72 - 34 = 38 degrees high and 40 + 12 = 52 wide, a quarter of
  // each being 9.5 and 13.
  const auto at = Box("72", "34", "40", "-12");  // a quarter: 9.5 degrees of latitude, 13 of longitude
  const OrbCase cases[] = {
      {"no key", at, "", "2\nworld.tlg\n72\n34\n40\n-12\n", false},
      {"arrows", at, kUp + kRight + kRight + kDown + kLeft, "2\nworld.tlg\n72\n34\n53\n1\n", false},
      {"zoom in and out", at, "++-", "2\nworld.tlg\n62.5\n43.5\n27\n1\n", false},
      {"north edge", Box("85", "45", "40", "-12"), kUp + kUp, "2\nworld.tlg\n90\n50\n40\n-12\n", true},
      {"south edge", Box("-50", "-90", "40", "-12"), kDown, "2\nworld.tlg\n-50\n-90\n40\n-12\n", true},
      {"east edge", Box("72", "34", "175", "120"), kRight + kRight, "2\nworld.tlg\n72\n34\n180\n125\n", true},
      {"west edge", Box("72", "34", "-120", "-178"), kLeft + kLeft, "2\nworld.tlg\n72\n34\n-122\n-180\n", true},
      {"the whole world", at, "----", "2\nworld.tlg\n90\n-90\n180\n-180\n", true},
      {"displays", at, "3" + kUp + "5" + "1" + "4", "4\nworld.tlg\n81.5\n43.5\n40\n-12\n", false},
      {"home", at, "5--" + kHome, "2\nworld.tlg\n72\n34\n40\n-12\n", false},
  };
  // Worked rows: plus halves the box about its centre and minus doubles it, so ++- leaves 19 by 26
  // degrees around 53 north, 14 east. At an edge the box keeps its size: 120 to 175 moves right
  // only as far as 125 to 180, and the next press is refused. Unlike orbview, it doesn't cross
  // 180.
  for (const Build& b : kBoxmap) {
    for (const OrbCase& c : cases) {
      SCOPED_TRACE(std::string(b.command) + ": " + c.what);
      LiveRun run;
      const std::string line = run.ExpectSamePicture(b, c.args, c.keys + "\r");
      EXPECT_EQ(InputOf(line, b.command), c.answers);
      const RunResult again = run.Live(b.exe, c.args, c.keys + "\r", "again.png");
      EXPECT_EQ(again.out.find('\a') != std::string::npos, c.bell);
    }
  }
}

TEST(BoxmapLive, TheDialogueAsksWhatNoOptionGives) {
  LiveRun run;
  const std::string line =
      run.ExpectSamePicture(kBoxmap[0], {"--north", "60", "--west", "-10"}, kRight + "q", "3\nworld.tlg\n30\n30\n");
  // The dialogue gave south 30 and east 30. With west at -10 the box is 40 degrees wide, so Right
  // moves it by 10, to 0 and 40.
  EXPECT_EQ(InputOf(line, "boxmap"), "3\nworld.tlg\n60\n30\n40\n0\n");
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--north", "90.5"}, {"--west", "-181"}, {"--display", "0"},
        {"--map", "a-name-of-17-char"}, {"--east"}}) {
    // The 17-character map name is already too long for boxmap, while the orbview test uses a
    // longer one to be refused.
    const RunResult r = run.Live(BOXMAP_EXE, bad, "", "x.png");
    EXPECT_EQ(r.status, 2) << bad[0];
  }
}

}  // namespace
