#include "console/line_editor.h"

#include <histedit.h>
#include <locale.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "console/history.h"

namespace {

// The terminal's modes before a line is read, put back after it and by the
// signal handlers below.
int g_fd = -1;
termios g_modes;
volatile sig_atomic_t g_reading = 0;

// Every signal whose default action ends the program, and the stop.
constexpr int kEnding[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,
                           SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,  SIGPIPE, SIGXCPU, SIGXFSZ,
                           SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM};
constexpr int kEndingCount = sizeof kEnding / sizeof kEnding[0];
struct sigaction g_previous[kEndingCount];
bool g_ours[kEndingCount];
struct sigaction g_previous_stop;
bool g_ours_stop = false;

void PutModesBack() {
  if (g_reading) ::tcsetattr(g_fd, TCSADRAIN, &g_modes);
}

// The interrupt or quit key as the terminal echoes it in its own modes
// ("^C"), which the editor's modes do not: written when the key, not
// another program, sent the signal.
void EchoKey(int sig, const siginfo_t* info) {
  if (info == nullptr || info->si_code != SI_KERNEL) return;
  if ((g_modes.c_lflag & (ECHO | ECHOCTL)) != (ECHO | ECHOCTL)) return;
  const cc_t key = g_modes.c_cc[sig == SIGINT ? VINTR : VQUIT];
  if (key >= 0x20 && key != 0x7F) return;
  const char shown[2] = {'^', static_cast<char>(key ^ 0x40)};
  const ssize_t w = ::write(STDOUT_FILENO, shown, sizeof shown);
  (void)w;
}

// Async-signal-safe: gives the terminal back, then hands the signal to the
// action that was there before (which ends the program).
void OnEnding(int sig, siginfo_t* info, void*) {
  if (g_reading && (sig == SIGINT || sig == SIGQUIT)) EchoKey(sig, info);
  PutModesBack();
  g_reading = 0;
  for (int i = 0; i < kEndingCount; ++i)
    if (kEnding[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
  std::raise(sig);
}

void OnStop(int) {
  termios editing;
  const bool known = ::tcgetattr(g_fd, &editing) == 0;
  PutModesBack();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours;
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGTSTP);  // stopped here until continued
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (known && g_reading) ::tcsetattr(g_fd, TCSADRAIN, &editing);
}

void Guard() {
  for (int i = 0; i < kEndingCount; ++i) {
    ::sigaction(kEnding[i], nullptr, &g_previous[i]);
    g_ours[i] = g_previous[i].sa_handler != SIG_IGN;
    if (!g_ours[i]) continue;  // stays ignored
    struct sigaction sa {};
    sa.sa_sigaction = OnEnding;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kEnding[i], &sa, nullptr);
  }
  ::sigaction(SIGTSTP, nullptr, &g_previous_stop);
  g_ours_stop = g_previous_stop.sa_handler == SIG_DFL;
  if (g_ours_stop) {
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTSTP, &sa, nullptr);
  }
}

void Unguard() {
  for (int i = 0; i < kEndingCount; ++i)
    if (g_ours[i]) ::sigaction(kEnding[i], &g_previous[i], nullptr);
  if (g_ours_stop) ::sigaction(SIGTSTP, &g_previous_stop, nullptr);
}

struct HistoryDeleter {
  void operator()(History* h) const { history_end(h); }
};

struct Editor {
  EditLine* el = nullptr;
  locale_t ctype = static_cast<locale_t>(nullptr);  // the user's character set
  std::string prompt;
  std::map<std::string, std::unique_ptr<History, HistoryDeleter>, std::less<>> histories;
  std::vector<HistoryEntry> loaded;
};
Editor* g_editor = nullptr;
bool g_decided = false;

char* PromptOf(EditLine*) { return g_editor->prompt.data(); }

// The user's character set (LC_CTYPE from the environment) for this thread
// while the editor runs; the program's own locale stays "C".
class CharacterSet {
 public:
  explicit CharacterSet(locale_t ctype)
      : old_(ctype != static_cast<locale_t>(nullptr) ? ::uselocale(ctype)
                                                     : static_cast<locale_t>(nullptr)) {}
  ~CharacterSet() {
    if (old_ != static_cast<locale_t>(nullptr)) ::uselocale(old_);
  }
  CharacterSet(const CharacterSet&) = delete;
  CharacterSet& operator=(const CharacterSet&) = delete;

 private:
  locale_t old_;
};

void EndEditor() {
  if (g_editor == nullptr) return;
  // Without editing mode the editor's end leaves the terminal alone (it
  // would set it again and drop what was typed ahead).
  el_set(g_editor->el, EL_EDITMODE, 0);
  el_end(g_editor->el);
  if (g_editor->ctype != static_cast<locale_t>(nullptr)) ::freelocale(g_editor->ctype);
  delete g_editor;
  g_editor = nullptr;
}

// Keys as the terminals send them, beside those the terminal's description
// names.
constexpr const char* kBindings[][2] = {
    {"^W", "ed-delete-prev-word"},   {"^U", "vi-kill-line-prev"},
    {"^K", "ed-kill-line"},          {"^A", "ed-move-to-beg"},
    {"^E", "ed-move-to-end"},        {"\\e[A", "ed-prev-history"},
    {"\\eOA", "ed-prev-history"},    {"\\e[B", "ed-next-history"},
    {"\\eOB", "ed-next-history"},    {"\\e[C", "ed-next-char"},
    {"\\eOC", "ed-next-char"},       {"\\e[D", "ed-prev-char"},
    {"\\eOD", "ed-prev-char"},       {"\\e[H", "ed-move-to-beg"},
    {"\\eOH", "ed-move-to-beg"},     {"\\e[1~", "ed-move-to-beg"},
    {"\\e[7~", "ed-move-to-beg"},    {"\\e[F", "ed-move-to-end"},
    {"\\eOF", "ed-move-to-end"},     {"\\e[4~", "ed-move-to-end"},
    {"\\e[8~", "ed-move-to-end"},    {"\\e[3~", "ed-delete-next-char"},
};

bool StartEditor() {
  g_fd = ::fileno(stdin);
  termios before;
  if (::tcgetattr(g_fd, &before) != 0) return false;
  auto* e = new Editor;
  e->ctype = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  {
    CharacterSet chars(e->ctype);
    e->el = el_init("terralog", stdin, stdout, stderr);
  }
  // Setting up may change the terminal's modes: they are put back.
  ::tcsetattr(g_fd, TCSADRAIN, &before);
  if (e->el == nullptr) {
    if (e->ctype != static_cast<locale_t>(nullptr)) ::freelocale(e->ctype);
    delete e;
    return false;
  }
  g_editor = e;
  el_set(e->el, EL_EDITOR, "emacs");
  el_set(e->el, EL_PROMPT, PromptOf);
  for (const auto& b : kBindings) el_set(e->el, EL_BIND, b[0], b[1], nullptr);
  e->loaded = HistoryLoad();
  std::atexit(EndEditor);
  return true;
}

History* HistoryOf(std::string_view question) {
  auto it = g_editor->histories.find(question);
  if (it != g_editor->histories.end()) return it->second.get();
  std::unique_ptr<History, HistoryDeleter> h(history_init());
  if (h == nullptr) return nullptr;
  HistEvent ev;
  history(h.get(), &ev, H_SETSIZE, static_cast<int>(kHistoryPerQuestion));
  for (const HistoryEntry& entry : g_editor->loaded)
    if (entry.question == question) history(h.get(), &ev, H_ENTER, entry.answer.c_str());
  History* raw = h.get();
  g_editor->histories.emplace(std::string(question), std::move(h));
  return raw;
}

}  // namespace

bool ConLineEditing() {
  if (!g_decided) {
    g_decided = true;
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && ::fileno(stdin) == STDIN_FILENO)
      StartEditor();
  }
  return g_editor != nullptr;
}

bool ConEditLine(std::string_view prompt, std::string_view question, std::string& line,
                 bool& ended) {
  line.clear();
  ended = false;
  if (!ConLineEditing()) return false;
  Editor& e = *g_editor;
  std::fflush(stdout);
  e.prompt.assign(prompt);
  History* h = HistoryOf(question);
  if (h != nullptr) el_set(e.el, EL_HIST, history, h);
  el_resize(e.el);

  int count = 0;
  const char* got = nullptr;
  if (::tcgetattr(g_fd, &g_modes) == 0) {
    g_reading = 1;
    Guard();
    {
      CharacterSet chars(e.ctype);
      got = el_gets(e.el, &count);
      if (got != nullptr && count > 0) line.assign(got, static_cast<size_t>(count));
    }
    ::tcsetattr(g_fd, TCSADRAIN, &g_modes);
    g_reading = 0;
    Unguard();
  }
  if (line.empty()) return false;
  if (line.back() == '\n') {
    line.pop_back();
    ended = true;
  }
  if (h != nullptr) {
    HistEvent ev;
    if (HistoryAdd(e.loaded, question, line)) {
      // Newest last, an equal older answer dropped: the editor's history
      // is made again from the kept entries.
      history(h, &ev, H_CLEAR);
      for (const HistoryEntry& entry : e.loaded)
        if (entry.question == question) history(h, &ev, H_ENTER, entry.answer.c_str());
      HistorySave(question, line);
    }
  }
  return true;
}
