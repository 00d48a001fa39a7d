// The answers kept per question: the file read within bounds, newest last
// without repeats, and written only where its folder can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/history.h"
#include "tests/common/run_program.h"

namespace {

using testing_support::TempDir;

TEST(History, ReadsOnlyWellFormedLinesWithinBounds) {
  // The question "q" and the tab take two characters, so this answer makes a line of exactly the
  // permitted length; one more x gets the line dropped.
  const std::string longest(kHistoryLongestLine - 2, 'x');
  // Dropped without harming their neighbours: a last line with no newline, a missing question or
  // answer, and control characters, among them a carriage return or a second tab.
  const struct {
    std::string text;
    std::vector<HistoryEntry> entries;
  } cases[] = {
      {"q\ta\nq\tb c\n", {{"q", "a"}, {"q", "b c"}}},
      {"q\ta\nq\tcut short", {{"q", "a"}}},
      {"no tab\n\tno question\nq\t\nq\t   \n", {}},
      {"q\ta\x1b[A\nq\x07\ta\nq\ta\tb\nq\tok\n", {{"q", "ok"}}},
      {"q\t" + longest + "\nq\t" + longest + "x\n", {{"q", longest}}},
      {"q\ta\r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(HistoryParse(c.text), c.entries) << c.text;

  std::string many;
  for (size_t i = 0; i < kHistoryPerQuestion + 5; ++i) many.append("q\t").append(std::to_string(i)) += '\n';
  // These questions come after "q", so the limit on questions pushes out "q" and then q0 to q4,
  // leaving q5 first.
  for (size_t i = 0; i < kHistoryMostQuestions + 5; ++i) many.append("q").append(std::to_string(i)) += "\tx\n";
  const std::vector<HistoryEntry> kept = HistoryParse(many);
  ASSERT_EQ(kept.size(), kHistoryMostQuestions);  // the questions answered last
  EXPECT_EQ(kept.front().question, "q5");
  std::string oldest;
  for (size_t i = 0; i < kHistoryPerQuestion + 5; ++i) oldest.append("q\t").append(std::to_string(i)) += '\n';
  const std::vector<HistoryEntry> newest = HistoryParse(oldest);
  ASSERT_EQ(newest.size(), kHistoryPerQuestion);
  // Answers 0 to 4 are the five beyond the limit, and the oldest go first.
  EXPECT_EQ(newest.front().answer, "5");
}

TEST(History, AddsTheNewestLastWithoutRepeats) {
  std::vector<HistoryEntry> e = {{"q", "a"}, {"r", "a"}, {"q", "b"}};
  // The old q/a entry moves to the end instead of appearing twice. The same answer under "r"
  // stays, since repeats count per question.
  EXPECT_TRUE(HistoryAdd(e, "q", "a"));
  EXPECT_EQ(e, (std::vector<HistoryEntry>{{"r", "a"}, {"q", "b"}, {"q", "a"}}));
  EXPECT_FALSE(HistoryAdd(e, "q", "  "));
  EXPECT_FALSE(HistoryAdd(e, "q", "a\x1b[A"));
  EXPECT_FALSE(HistoryAdd(e, "q", std::string(kHistoryLongestLine, 'x')));
  // A tab separates question from answer in the file, so one inside the question becomes a blank;
  // otherwise the line would not read back as the same entry.
  EXPECT_TRUE(HistoryAdd(e, "t\tu", "1"));
  EXPECT_EQ(e.back(), (HistoryEntry{"t u", "1"}));
  EXPECT_EQ(HistoryParse(HistoryFormat(e)), e);
}

// Environment variables belong to the whole process, so the fixture puts both back after a test
// that changes them.
class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_STATE_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      // The text is copied because a later setenv may invalidate getenv's pointer. nullopt keeps
      // an unset variable distinct from an empty one.
      saved_.push_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    const char* names[] = {"XDG_STATE_HOME", "HOME"};
    // The index pairs names with saved values, so this order must match the one in SetUp.
    for (size_t i = 0; i < 2; ++i) {
      if (saved_[i]) ::setenv(names[i], saved_[i]->c_str(), 1);
      else ::unsetenv(names[i]);
    }
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(HistoryFile, LivesInTheStateFolderMadeWhenMissing) {
  TempDir dir;
  ::setenv("HOME", dir.path().c_str(), 1);
  // An empty or relative XDG_STATE_HOME is ignored in favour of .local/state under HOME.
  for (const char* state : {"", "relative/state"}) {
    ::setenv("XDG_STATE_HOME", state, 1);
    EXPECT_EQ(HistoryPath(), dir.At(".local/state/terralog/history"));
  }
  ::setenv("XDG_STATE_HOME", dir.At("state").c_str(), 1);
  EXPECT_EQ(HistoryPath(), dir.At("state/terralog/history"));
  // Neither `state` nor `terralog` exists yet; this first save has to make both.
  HistorySave("q", "a");
  HistorySave("q", "b");
  EXPECT_EQ(dir.Read("state/terralog/history"), "q\ta\nq\tb\n");
  EXPECT_EQ(HistoryLoad(), (std::vector<HistoryEntry>{{"q", "a"}, {"q", "b"}}));
  EXPECT_EQ(std::filesystem::status(dir.At("state/terralog")).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // A folder that cannot be made: nothing is written anywhere.
  dir.Write("file", "x");
  ::setenv("XDG_STATE_HOME", dir.At("file/state").c_str(), 1);
  // `file` is a regular file, so no folder can be made beneath it, and the save gives up without
  // ending the test.
  HistorySave("q", "a");
  EXPECT_EQ(dir.Read("file"), "x");
  EXPECT_TRUE(HistoryLoad().empty());
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("HOME");
  // With neither variable set there is no place for the history, which the empty path expresses.
  EXPECT_EQ(HistoryPath(), "");
}

}  // namespace
