// The dialogue at a real terminal (a tmux window): answers are edited as
// typed, the Up arrow brings back the answers of earlier runs to the same
// question, the screen reads as it does without editing, and the terminal's
// modes come back as they were, also after Ctrl-C.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/common/run_program.h"
#include "tests/common/tmux_window.h"

namespace {

using testing_support::Records;
using testing_support::ShellWord;
using testing_support::TempDir;
using testing_support::TmuxWindow;

// The program with its history in `state` and the screen off.
std::string Command(const std::string& exe, const TempDir& state) {
  return "env XDG_STATE_HOME=" + ShellWord(state.path().string()) +
         " TERRALOG_SCREEN=none TERRALOG_MAPS= " + ShellWord(exe);
}

TEST(Terminal, UpBringsBackTheLastAnswerToTheSameQuestion) {
  TempDir dir, state;
  dir.Write("m.tlg", Records({{1001, 1, 2}, {1, 3, 4}}));
  {
    TmuxWindow first(dir.path(), Command(GEOTALLY_EXE, state));
    ASSERT_TRUE(first.WaitFor("input file ? >")) << first.last();
    first.Type("m.tlg");
    first.Keys({"Enter"});
    ASSERT_TRUE(first.WaitFor("device >")) << first.last();
    first.Type("report1");
    first.Keys({"Enter"});
    ASSERT_TRUE(first.WaitFor("[exit 0]")) << first.last();
  }
  // Up at the first question is its own last answer, not the print file's.
  TmuxWindow second(dir.path(), Command(GEOTALLY_EXE, state));
  ASSERT_TRUE(second.WaitFor("input file ? >")) << second.last();
  second.Keys({"Up", "Enter"});
  ASSERT_TRUE(second.WaitFor("device >")) << second.last();
  second.Keys({"Up", "BSpace"});
  second.Type("2");
  second.Keys({"Enter"});
  ASSERT_TRUE(second.WaitFor("[exit 0]")) << second.last();
  EXPECT_NE(second.last().find("input file ? > m.tlg\n"), std::string::npos) << second.last();
  EXPECT_FALSE(dir.Read("report1").empty());
  EXPECT_EQ(dir.Read("report2"), dir.Read("report1"));
  // Each question's answers, newest last, an answer given again moved last.
  EXPECT_EQ(state.Read("terralog/history"),
            "Enter the name of the print file or device >\treport1\n"
            "Enter name of the input file ? >\tm.tlg\n"
            "Enter the name of the print file or device >\treport2\n");
}

TEST(Terminal, EditingKeysEdit) {
  const struct {
    std::vector<std::string> keys;  // text to type, or a key by tmux's name
    const char* answer;
  } cases[] = {
      {{"abc", "Left", "Left", "X"}, "aXbc"},
      {{"abc", "Home", "X"}, "Xabc"},
      {{"abc", "C-a", "Right", "X"}, "aXbc"},
      {{"abc", "Home", "End", "X"}, "abcX"},
      {{"abc", "C-a", "C-e", "X"}, "abcX"},
      {{"abcd", "Left", "Left", "BSpace"}, "acd"},
      {{"abcd", "Left", "Left", "DC"}, "abd"},
      {{"abcd", "Left", "Left", "C-k"}, "ab"},
      {{"abcd", "Left", "Left", "C-u"}, "cd"},
      {{"ab cd ef", "C-w"}, "ab cd"},  // the blank left is trimmed from the name
  };
  const std::vector<std::string> names = {"Left",  "Right", "Home", "End", "BSpace", "DC",
                                          "C-a",   "C-e",   "C-k",  "C-u", "C-w"};
  for (const auto& c : cases) {
    TempDir dir, state;
    TmuxWindow w(dir.path(), Command(GEOLIST_EXE, state) + " 2>err");
    ASSERT_TRUE(w.WaitFor("input file >")) << w.last();
    for (const std::string& k : c.keys) {
      if (std::find(names.begin(), names.end(), k) != names.end()) w.Keys({k});
      else w.Type(k);
    }
    w.Keys({"Enter"});
    ASSERT_TRUE(w.WaitFor("[exit 1]")) << w.last();
    EXPECT_TRUE(dir.Read("err").starts_with(std::string("geolist: cannot open map data file \"") +
                                            c.answer + "\":"))
        << c.answer << ": " << dir.Read("err");
  }
}

// The same answers typed with editing and without it (standard output and
// error through one pipe, in order, the terminal echoing): the screens read
// the same.
TEST(Terminal, TheScreenReadsAsWithoutEditing) {
  TempDir dir;
  dir.Write("m.tlg", Records({{1001, 1, 2}, {1, 3, 4}, {2002, 5, 6}}));
  const struct {
    const char* exe;
    // Shown (so many times), then typed with its Enter in one write.
    std::vector<std::tuple<std::string, int, std::string>> dialogue;
  } runs[] = {
      {GEOLIST_EXE, {{"file >", 1, "m.tlg"}}},
      {GEOTALLY_EXE, {{"file ? >", 1, "m.tlg"}, {"device >", 1, "report"}}},
      {ORBVIEW_EXE,
       {{"IDS 440", 1, "0"},  // out of range: the menu again
        {"IDS 440", 2, "2"},
        {"90.0>", 1, "95"},  // out of range: asked again
        {"90.0>", 2, "\r  38  "},  // a blank line is skipped
        {"180.0>", 1, "15"},
        {"30000.0>", 1, "3000"},
        {"file >", 1, "none.tlg"}}},
      {BOXMAP_EXE,
       {{"DISPLAY CARD", 1, "7"},
        {"DISPLAY CARD", 2, "1"},
        {"FILE >", 1, "m.tlg"},
        {"northern most latitude +/- 90 Deg >", 1, "72"},
        {"southern most latitude +/- 90 Deg >", 1, "34"},
        {"eastern most longitude +/- 180 Deg >", 1, "40"},
        {"western most longitude +/- 180 Deg >", 1, "west"}}},
  };
  for (const auto& run : runs) {
    std::string screens[2];
    for (int piped = 0; piped < 2; ++piped) {
      TempDir state;
      TmuxWindow w(dir.path(), Command(run.exe, state) + (piped ? " 2>&1 | cat" : ""));
      for (const auto& [shown, times, typed] : run.dialogue) {
        ASSERT_TRUE(w.WaitFor(shown, times)) << run.exe << " " << piped << ": " << w.last();
        // After a menu nothing shows that the line is being read: a moment
        // lets the reader take the terminal before the keys come, as a
        // person's would (the terminal echoes keys typed before that).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        w.Type(typed + "\r");
      }
      ASSERT_TRUE(w.WaitFor("[exit ")) << w.last();
      screens[piped] = w.last().substr(0, w.last().rfind("[exit "));  // cat's status when piped
    }
    EXPECT_EQ(screens[0], screens[1]) << run.exe;
  }
}

// The modes come back as they were, and the screen reads as without
// editing (the terminal echoing "^C" itself), also after Ctrl-C.
TEST(Terminal, ModesComeBackAsTheyWereAlsoAfterCtrlC) {
  TempDir dir, state;
  // Modes that the editor's own idea of a normal terminal would change;
  // the shell lives on after the break to read them again.
  for (const bool interrupt : {false, true}) {
    std::string screens[2];
    for (int piped = 0; piped < 2; ++piped) {
      const std::string command = "trap true INT; stty -echoe -echok -iexten ixany; stty -g >before; " +
                                  Command(GEOLIST_EXE, state) + (piped ? " 2>&1 | cat" : "") +
                                  "; echo status=$?; stty -g >after";
      TmuxWindow w(dir.path(), command);
      ASSERT_TRUE(w.WaitFor("input file >")) << w.last();
      w.Type("none.tlg");
      ASSERT_TRUE(w.WaitFor("> none.tlg")) << w.last();  // echoed before the break
      w.Keys({interrupt ? "C-c" : "Enter"});
      ASSERT_TRUE(w.WaitFor("[exit 0]")) << w.last();
      if (!piped) {
        EXPECT_NE(w.last().find(interrupt ? "status=130" : "status=1"), std::string::npos)
            << w.last();
      }
      EXPECT_FALSE(dir.Read("before").empty());
      EXPECT_EQ(dir.Read("after"), dir.Read("before")) << "interrupted: " << interrupt;
      screens[piped] = w.last().substr(0, w.last().rfind("status="));
    }
    EXPECT_EQ(screens[0], screens[1]) << "interrupted: " << interrupt;
  }
}

}  // namespace
