#pragma once
// The answers given at a terminal, kept per question across runs in one
// text file, $XDG_STATE_HOME/terralog/history (~/.local/state/terralog/
// when XDG_STATE_HOME is unset, empty or not an absolute path). Each line
// is a question, a tab and the answer, oldest first.
//
// The file comes from outside and is read within bounds: at most
// kHistoryMostRead bytes of it, lines of at most kHistoryLongestLine
// characters, no control characters but the one tab, at most
// kHistoryPerQuestion answers to a question and kHistoryMostQuestions
// questions; whatever is beyond them is left out.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kHistoryMostRead = 256 * 1024;
inline constexpr size_t kHistoryLongestLine = 512;
inline constexpr size_t kHistoryPerQuestion = 100;
inline constexpr size_t kHistoryMostQuestions = 64;

struct HistoryEntry {
  std::string question;
  std::string answer;
  bool operator==(const HistoryEntry&) const = default;
};

// The entries of a history file's text, within the bounds above.
std::vector<HistoryEntry> HistoryParse(std::string_view text);

// The file's text for `entries`.
std::string HistoryFormat(const std::vector<HistoryEntry>& entries);

// Adds the newest answer to `question`: an equal older answer to it is
// dropped, then the oldest beyond the bounds. An answer that is blank or
// holds a control character, or a line that would be too long, is not kept
// (returns false). Control characters in the question become blanks.
bool HistoryAdd(std::vector<HistoryEntry>& entries, std::string_view question,
                std::string_view answer);

// The history file's path from the environment; empty when there is none
// (no usable XDG_STATE_HOME nor HOME).
std::string HistoryPath();

// The entries of the history file; none when it cannot be read.
std::vector<HistoryEntry> HistoryLoad();

// Adds the answer to the history file: its folder is made when missing
// (nothing is written when it cannot be), the file read again so that
// other runs' answers stay, and written whole into a new file that then
// takes its name. Failures are silent: the history is a convenience.
void HistorySave(std::string_view question, std::string_view answer);
