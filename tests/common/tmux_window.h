#pragma once
// A command run at a real terminal: a window of a private tmux server,
// typed at with send-keys and read back with capture-pane as the screen's
// text. The command runs under sh in `dir`; when it ends, "[exit N]" is
// written after it and the window stays until the server is killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/run_program.h"

namespace testing_support {

// `s` as one word for sh.
inline std::string ShellWord(const std::string& s) {
  std::string w = "'";
  for (char c : s) w += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return w + "'";
}

class TmuxWindow {
 public:
  TmuxWindow(const std::filesystem::path& dir, const std::string& command, int columns = 100,
             int rows = 40)
      : socket_(sockets_.At("tmux")) {
    const std::string script = "cd " + ShellWord(dir.string()) + " || exit; " + command +
                               "; echo \"[exit $?]\"; exec sleep 600";
    Run("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
        std::to_string(rows) + " " + ShellWord("sh -c " + ShellWord(script)));
  }
  ~TmuxWindow() { Run("kill-server"); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  // Keys by tmux's names: "Up", "BSpace", "C-a", "Enter", ...
  void Keys(const std::vector<std::string>& keys) {
    std::string words;
    for (const std::string& k : keys) words.append(" ").append(ShellWord(k));
    Run("send-keys -t 0" + words);
  }
  // Characters typed as they are.
  void Type(const std::string& text) { Run("send-keys -t 0 -l " + ShellWord(text)); }

  // The screen's lines, blanks at their ends and empty last lines dropped.
  std::string Screen() {
    std::string text;
    if (FILE* p = ::popen(Command("capture-pane -p -t 0").c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
      ::pclose(p);
    }
    std::string lines, line;
    for (char c : text) {
      if (c != '\n') {
        line += c;
        continue;
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines += line + "\n";
      line.clear();
    }
    while (lines.ends_with("\n\n")) lines.pop_back();
    return lines;
  }

  // Waits until the screen shows `text` `times` times (20 seconds at most;
  // blanks at the ends of lines do not show); the screen's last state is
  // kept for a failure's message.
  bool WaitFor(const std::string& text, int times = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      last_ = Screen();
      int seen = 0;
      for (size_t at = last_.find(text); at != std::string::npos; at = last_.find(text, at + 1))
        ++seen;
      if (seen >= times) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  const std::string& last() const { return last_; }

 private:
  std::string Command(const std::string& args) const {
    return "tmux -S " + ShellWord(socket_) + " " + args;
  }
  void Run(const std::string& args) const {
    const int status = std::system((Command(args) + " >/dev/null 2>&1").c_str());
    (void)status;
  }

  TempDir sockets_;
  std::string socket_;
  std::string last_;
};

}  // namespace testing_support
