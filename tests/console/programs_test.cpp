// The console conventions as all four programs keep them, run whole: the
// command line, map data files found by plain name, and standard output
// never written over the map data file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/run_program.h"

namespace {

using testing_support::Records;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::Stdout;
using testing_support::TempDir;

struct Program {
  const char* command;  // the build's name
  std::string exe;
  std::string before_name, after_name;  // the dialogue around the file name
  size_t keeps;                          // characters of the name kept
};

const Program kPrograms[] = {
    {"geolist", GEOLIST_EXE, "", "", 14},
    {"geotally", GEOTALLY_EXE, "", "report\n", 14},
    {"orbview", ORBVIEW_EXE, "1\n0\n0\n100\n", "", 30},
    {"orbview-softfp", ORBVIEW_SOFTFP_EXE, "1\n0\n0\n100\n", "", 30},
    {"boxmap", BOXMAP_EXE, "1\n", "90\n-90\n180\n-180\n", 16},
    {"boxmap-softfp", BOXMAP_SOFTFP_EXE, "1\n", "90\n-90\n180\n-180\n", 16},
};

// The program's name in its error reports: the same for both builds.
std::string ProgramName(const Program& p) {
  const std::string command = p.command;
  return command.substr(0, command.find('-'));
}

std::string Dialogue(const Program& p, const std::string& name) {
  return p.before_name + name + "\n" + p.after_name;
}

// Runs with TERRALOG_MAPS set to `maps` (unset when empty), the screen off
// and no snapshot; standard output as `how`, onto the file `onto` of `dir`.
RunResult RunWith(const Program& p, const TempDir& dir, const std::string& input,
                  const std::string& maps = "", Stdout how = Stdout::Capture,
                  const std::string& onto = "", const std::vector<std::string>& args = {}) {
  testing_support::RunOptions o;
  o.args = args;
  o.how = how;
  o.stdout_file = onto;
  o.env = {{"TERRALOG_SCREEN", "none"}, {"TERRALOG_SNAPSHOT", std::nullopt},
           {"TERRALOG_MAPS", maps.empty() ? std::nullopt : std::optional<std::string>(maps)}};
  return RunProgram(p.exe, dir.path(), input, o);
}

// The variables the manual page of `program` lists under ENVIRONMENT.
std::vector<std::string> ManualVariables(const std::string& program) {
  std::ifstream page(std::string(TERRALOG_SOURCE_DIR) + "/man/" + program + ".1");
  std::vector<std::string> names;
  bool in_environment = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH ", 0) == 0) in_environment = line == ".SH ENVIRONMENT";
    if (in_environment && line.rfind(".B TERRALOG_", 0) == 0) names.push_back(line.substr(3));
  }
  return names;
}

TEST(Programs, AnswerHelpAndVersionAndRefuseOtherArguments) {
  TempDir dir;
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.command);
    RunResult help = RunWith(p, dir, "", "", Stdout::Capture, "", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + p.command + " [--help | --version]\n", 0), 0u)
        << help.out;
    const std::string program = ProgramName(p);
    // Run from the build tree, the help names the checkout's files.
    const std::string checkout = std::filesystem::canonical(TERRALOG_SOURCE_DIR).string();
    for (const std::string& mentioned :
         {std::string("TERRALOG_MAPS"), "\nthen in " + checkout + "/data.\n",
          "\nManual: man -l " + checkout + "/man/" + program + ".1\n",
          "\nREADME: " + checkout + "/README.md\n"}) {
      EXPECT_NE(help.out.find(mentioned), std::string::npos) << mentioned << "\n" << help.out;
    }
    // Every variable the manual page lists, and only the drawing programs'
    // settings for them.
    const std::vector<std::string> variables = ManualVariables(program);
    EXPECT_FALSE(variables.empty());
    for (const std::string& variable : variables) {
      EXPECT_NE(help.out.find("  " + variable + " "), std::string::npos) << variable;
    }
    const bool draws = program == "orbview" || program == "boxmap";
    EXPECT_EQ(help.out.find("TERRALOG_SNAPSHOT") != std::string::npos, draws);

    RunResult version = RunWith(p, dir, "", "", Stdout::Capture, "", {"--version", "x"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(p.command) + " (terralog) " TERRALOG_VERSION "\n");

    for (const char* arg : {"x", "world.tlg", "-h", "--help=1", "--", "\x1b[2J"}) {
      RunResult r = RunWith(p, dir, "", "", Stdout::Capture, "", {arg, "--help"});
      EXPECT_EQ(r.status, 2) << arg;
      EXPECT_EQ(r.out, "") << arg;
      const std::string shown = arg[0] == '\x1b' ? "?[2J" : arg;
      EXPECT_EQ(r.err, std::string(p.command) + ": unknown argument '" + shown + "' (try --help)\n");
    }
  }
  RunResult full = RunWith(kPrograms[0], dir, "", "", Stdout::DevFull, "", {"--help"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "geolist: cannot write to standard output: No space left on device\n");
}

// A bare name that is not in the current directory is looked for in each
// folder of TERRALOG_MAPS in turn; one in the current directory wins; a
// name with a '/' is taken as it is. Folders that cannot be looked into (a
// loop of links, a name too long) hold nothing, and the search goes on.
TEST(Programs, FindABareMapNameInTheMapFolders) {
  TempDir dir;
  std::filesystem::create_directories(dir.At("first"));
  std::filesystem::create_directories(dir.At("second"));
  std::filesystem::create_directories(dir.At("work/sub"));
  std::filesystem::create_symlink("loop", dir.At("loop"));
  dir.Write("second/m.tlg", Records({{1001, 20, 30}, {1, 21, 31}}));
  dir.Write("first/m.tlg", Records({{1002, 10, 10}}));
  dir.Write("second/only.tlg", Records({{3, 7, 8}}));
  TempDir work;
  std::string folders = ":";  // empty entries are skipped
  const std::vector<std::string> in_turn = {"missing", "loop", std::string(5000, 'x'), "first",
                                             "second"};
  for (const std::string& folder : in_turn) folders += dir.At(folder) + "::";

  const Program& geolist = kPrograms[0];
  RunResult r = RunWith(geolist, work, "only.tlg\n", folders);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("    3      7      8\n"), std::string::npos) << r.out;
  r = RunWith(geolist, work, "m.tlg\n", folders);
  EXPECT_NE(r.out.find(" 1002     10     10 *****\n"), std::string::npos) << "the first folder";

  work.Write("m.tlg", Records({{2, 5, 5}}));
  r = RunWith(geolist, work, "m.tlg\n", folders);
  EXPECT_NE(r.out.find("    2      5      5\n"), std::string::npos) << "the current directory";
  r = RunWith(geolist, work, "./only.tlg\n", folders);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "geolist: cannot open map data file \"./only.tlg\": No such file or directory\n");

  for (const Program& p : kPrograms) {
    RunResult found = RunWith(p, work, Dialogue(p, "only.tlg"), folders);
    EXPECT_EQ(found.status, 0) << p.command << ": " << found.err;
    RunResult missing = RunWith(p, work, Dialogue(p, "none.tlg"), folders);
    EXPECT_EQ(missing.status, 1) << p.command;
    // The folders looked in, in order, a long one shown cut.
    const std::string looked =
        ProgramName(p) + ": cannot open map data file \"none.tlg\": No such file or directory " +
        "(looked in the current directory, " + dir.At("missing") + ", " + dir.At("loop") + ", " +
        dir.At(std::string(5000, 'x')).substr(0, 120) + "..., " + dir.At("first") + ", " +
        dir.At("second") + ", ";
    EXPECT_TRUE(missing.err.starts_with(looked)) << missing.err;
    EXPECT_EQ(missing.err.find("did you mean"), std::string::npos) << missing.err;
  }
}

// Programs run from the build tree find the checkout's world map, after
// the map folders.
TEST(Programs, FromTheBuildTreeFindTheCheckoutsWorldMap) {
  TempDir work;
  RunResult r = RunWith(kPrograms[1], work, "world.tlg\nreport\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(work.Read("report").find("Total number of lines and points is :"), std::string::npos);
}

// A name longer than the program keeps is cut; when the cut name opens
// nothing the report says so after the system's reason.
TEST(Programs, NameTheCutWhenALongNameOpensNothing) {
  TempDir work;
  const std::string name = "a-name-that-is-longer-than-any-program-keeps.tlg";
  for (const Program& p : kPrograms) {
    RunResult r = RunWith(p, work, Dialogue(p, name));
    const std::string program = ProgramName(p);
    EXPECT_EQ(r.status, 1) << p.command;
    EXPECT_TRUE(r.err.starts_with(
        program + ": cannot open map data file \"" + name.substr(0, p.keeps) +
        "\": No such file or directory (names are cut to " + std::to_string(p.keeps) +
        " characters; a long path's folder in TERRALOG_MAPS reaches its file by the name alone; "
        "looked in the current directory, "))
        << r.err;
  }
  RunResult exact = RunWith(kPrograms[4], work, Dialogue(kPrograms[4], name.substr(0, 16)));
  EXPECT_TRUE(exact.err.starts_with("boxmap: cannot open map data file \"" + name.substr(0, 16) +
                                    "\": No such file or directory (looked in "))
      << exact.err;
}

// After the reason, on the same line: the form a number takes, and where a
// missing map data file was looked for and the nearest name there.
TEST(Programs, AddWhatToTypeAfterTheReason) {
  const std::string real = " (a decimal number such as -12.5; the first word of the line is read)\n";
  const std::string whole = " (a whole number such as -12; the first word of the line is read)\n";
  const struct {
    size_t program;  // in kPrograms
    const char* input;
    std::string err;
  } answers[] = {
      {2, "1\n38,5\n", "orbview: the satellite latitude is not a number: \"38,5\"" + real},
      {2, "1\n\x1b[A\n", "orbview: the satellite latitude is not a number: \"?[A\"" + real},
      {3, "1\n0\n38N\n", "orbview: the satellite longitude is not a number: \"38N\"" + real},
      {2, "2.5\n", "orbview: the display choice is not a number: \"2.5\"" + whole},
      {4, "two\n", "boxmap: the display choice is not a number: \"two\"" + whole},
      {4, "1\nm.tlg\nnorth\n", "boxmap: the northern limit is not a number: \"north\"" + real},
  };
  TempDir work;
  for (const auto& a : answers) {
    RunResult r = RunWith(kPrograms[a.program], work, a.input);
    EXPECT_EQ(r.status, 1) << a.input;
    EXPECT_EQ(r.err, a.err) << a.input;
  }

  TempDir dir;
  std::filesystem::create_directories(dir.At("maps/sub.tlg"));
  dir.Write("maps/world.tlg", Records({{1001, 1, 1}}));
  dir.Write("maps/.hidden.tlg", "");
  const std::string maps = dir.At("maps");
  const std::string missing = ": No such file or directory";
  const struct {
    const char* typed;
    std::string err_start, err_end;  // the whole report when err_end is empty
  } names[] = {
      {"wrold.tlg", "geolist: cannot open map data file \"wrold.tlg\"" + missing +
                        " (looked in the current directory, " + maps + ", ",
       "; did you mean world.tlg?)\n"},
      {"WORLD", "geolist: cannot open map data file \"WORLD\"", "; did you mean world.tlg?)\n"},
      {"wordl.tl", "geolist: cannot open map data file \"wordl.tl\"", "; did you mean world.tlg?)\n"},
      {"sub.tl", "geolist: cannot open map data file \"sub.tl\"", "/data)\n"},  // not a folder
      {"idden.tlg", "geolist: cannot open map data file \"idden.tlg\"", "/data)\n"},
      {"maps/wrld.tlg",
       "geolist: cannot open map data file \"maps/wrld.tlg\"" + missing +
           " (did you mean maps/world.tlg?)\n",
       ""},
      {"maps/zzzz.tlg", "geolist: cannot open map data file \"maps/zzzz.tlg\"" + missing + "\n", ""},
      {"maps/long-folder/world.tlg",
       "geolist: cannot open map data file \"maps/long-fold\"" + missing +
           " (names are cut to 14 characters; a long path's folder in TERRALOG_MAPS reaches its "
           "file by the name alone)\n",
       ""},
  };
  for (const auto& n : names) {
    RunResult r = RunWith(kPrograms[0], dir, std::string(n.typed) + "\n", maps);
    EXPECT_EQ(r.status, 1) << n.typed;
    if (n.err_end.empty()) {
      EXPECT_EQ(r.err, n.err_start) << n.typed;
    } else {
      EXPECT_TRUE(r.err.starts_with(n.err_start) && r.err.ends_with(n.err_end)) << r.err;
    }
  }
}

// Standard output on the map data file, appended to (>>) or opened at its
// start (1<>), directly or found in a map folder: refused before the first
// byte, and the file keeps every byte.
TEST(Programs, NeverWriteStandardOutputOverTheMapDataFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.At("maps"));
  const std::string bytes = Records({{1001, 0, 0}, {1, 60, 60}, {1, 120, 0}});
  for (const Program& p : kPrograms) {
    for (Stdout how : {Stdout::AppendTo, Stdout::ReadWrite}) {
      for (const std::string& onto : {std::string("m.tlg"), std::string("maps/f.tlg")}) {
        SCOPED_TRACE(std::string(p.command) + " onto " + onto);
        dir.Write(onto, bytes);
        const std::string typed = onto == "m.tlg" ? "m.tlg" : "f.tlg";
        RunResult r = RunWith(p, dir, Dialogue(p, typed), dir.At("maps"), how, onto);
        const std::string program = ProgramName(p);
        const std::string path = onto == "m.tlg" ? onto : dir.At(onto);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, program + ": cannot read map data file \"" + path +
                             "\": standard output is that file\n");
        EXPECT_EQ(dir.Read(onto), bytes);
      }
    }
  }
}

// Output to another file is held only until the map data file is known:
// then the dialogue comes out whole and in order, also when the open fails.
TEST(Programs, WriteTheDialogueToAFileOnceTheMapIsKnown) {
  TempDir dir;
  dir.Write("m.tlg", Records({{1001, 0, 0}}));
  dir.Write("out", "");
  const Program& boxmap = kPrograms[4];
  RunResult r = RunWith(boxmap, dir, Dialogue(boxmap, "m.tlg"), "", Stdout::AppendTo, "out");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string out = dir.Read("out");
  EXPECT_EQ(out.rfind("             TERRALOG DISPLAY PROGRAM\n", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 43), "Enter western most longitude +/- 180 Deg >\a");
  RunResult missing = RunWith(kPrograms[0], dir, "none.tlg\n");
  EXPECT_EQ(missing.out.substr(missing.out.size() - 36), "Enter name of the TLG input file > \n");
}

}  // namespace

// Past the file size limit a write fails as any other: a report naming the
// system's reason and status 1, not the signal's silent end.
TEST(Programs, ReportAWritePastTheFileSizeLimit) {
  TempDir dir;
  std::vector<MapRecord> records;
  for (int i = 0; i < 400; ++i) records.push_back({static_cast<int16_t>(i % 7), static_cast<int16_t>(i), 0});
  dir.Write("m.tlg", Records(records));
  auto limited = [&](const Program& p, const std::string& input, const char* out, const char* snapshot) {
    testing_support::RunOptions o;
    o.args = {"-c", "ulimit -f 1 && exec \"$0\"", p.exe};  // 512 bytes
    o.how = Stdout::ToFile;
    o.stdout_file = out;
    o.env = {{"TERRALOG_SCREEN", "none"},
             {"TERRALOG_SNAPSHOT", snapshot ? std::optional<std::string>(snapshot) : std::nullopt}};
    return RunProgram("/bin/sh", dir.path(), input, o);
  };
  const RunResult listed = limited(kPrograms[0], "m.tlg\n", "out", nullptr);
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, "geolist: cannot write to standard output: File too large\n");

  const Program& orbview = kPrograms[2];
  const RunResult shot = limited(orbview, Dialogue(orbview, "m.tlg"), "/dev/null", "snap.png");
  EXPECT_EQ(shot.status, 1);
  EXPECT_NE(shot.err.find("snap.png"), std::string::npos) << shot.err;
  EXPECT_NE(shot.err.find("File too large"), std::string::npos) << shot.err;
}

// Every setting under one rule: empty is the default; any other value the
// setting does not take ends the program at once, before the dialogue,
// with a report naming the setting and its values, control characters
// shown as '?'.
TEST(Programs, TakeEmptySettingsAsDefaultsAndReportOthers) {
  TempDir dir;
  dir.Write("m.tlg", Records({{1001, 0, 0}, {1, 60, 60}}));
  struct Case {
    const char* name;
    const char* value;
    const char* report;  // nullptr: the run goes on
  } const cases[] = {
      {"TERRALOG_ASPECT", "", nullptr},
      {"TERRALOG_SCREEN", "", nullptr},
      {"TERRALOG_THREADS", "", nullptr},
      {"TERRALOG_TERMINAL", "", nullptr},
      {"TERRALOG_ASPECT", "bogus", "TERRALOG_ASPECT=\"bogus\" is not square or monitor\n"},
      {"TERRALOG_SCREEN", "\x1b]2;owned\a", "TERRALOG_SCREEN=\"?]2;owned?\" is not auto, window, terminal or none\n"},
  };
  for (const Program& p : {kPrograms[2], kPrograms[4]}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.command) + " " + c.name + "=" + c.value);
      testing_support::RunOptions o;
      o.env = {{"TERRALOG_SCREEN", "none"}, {"TERRALOG_SNAPSHOT", std::nullopt}, {c.name, c.value}};
      const RunResult r = RunProgram(p.exe, dir.path(), Dialogue(p, "m.tlg"), o);
      if (c.report == nullptr) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, ProgramName(p) + ": " + c.report);
        EXPECT_EQ(r.out, "") << "the dialogue began";
      }
    }
  }
}
