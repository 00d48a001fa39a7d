#include "console/console.h"

#include "settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#ifdef TERRALOG_LINE_EDITING
#include "console/line_editor.h"
#endif

namespace {

const char* g_program = "terralog";

// The text of the cursor's line, while standard input and output are both
// terminals: held back, so that the line editor writes it as the prompt
// once it has taken the terminal, and types nothing typed ahead twice.
int g_terminals = -1;
std::string g_pending;
constexpr size_t kLongestPending = 400;

bool Terminals() {
  if (g_terminals < 0) g_terminals = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  return g_terminals != 0;
}

void WriteOut(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    ConWriteFailed("standard output", errno);
  }
}

void WritePending() {
  if (g_pending.empty()) return;
  const std::string text = std::move(g_pending);
  g_pending.clear();
  WriteOut(text);
}

// At exit, what is left of the line is written (errors go unreported).
void WritePendingAtExit() {
  std::fwrite(g_pending.data(), 1, g_pending.size(), stdout);
  g_pending.clear();
}

void WriteToTerminal(std::string_view text) {
  static const bool at_exit = std::atexit(WritePendingAtExit) == 0;
  (void)at_exit;
  const size_t nl = text.rfind('\n');
  if (nl != std::string_view::npos) {
    WritePending();
    WriteOut(text.substr(0, nl + 1));
    text.remove_prefix(nl + 1);
  }
  if (g_pending.size() + text.size() > kLongestPending) {
    WritePending();
    WriteOut(text);
  } else {
    g_pending.append(text);
  }
}

#ifdef TERRALOG_LINE_EDITING
// At a terminal, answers come from the line editor: the line it read is
// handed out byte by byte, its end as '\n', as stdin would.
struct TypedLine {
  std::string line;
  size_t pos = 0;
  bool newline = false;  // the line's end is still to come
  bool ended = false;    // the input has ended
};
TypedLine g_typed;
std::string g_question;  // the history of the answer being read

// The history of an answer is that of its prompt; an answer asked for on a
// line of its own (after a menu), that of what it is.
void Asking(std::string_view what) {
  if (!Terminals()) return;
  std::string_view prompt = g_pending;
  while (!prompt.empty() && prompt.back() == ' ') prompt.remove_suffix(1);
  g_question.assign(prompt.empty() ? what : prompt);
}

int NextByte() {
  if (!Terminals()) return std::getc(stdin);
  if (!ConLineEditing()) {
    WritePending();
    std::fflush(stdout);
    return std::getc(stdin);
  }
  for (;;) {
    if (g_typed.pos < g_typed.line.size())
      return static_cast<unsigned char>(g_typed.line[g_typed.pos++]);
    if (g_typed.newline) {
      g_typed.newline = false;
      return '\n';
    }
    if (g_typed.ended) return EOF;
    bool newline = false;
    g_typed.pos = 0;
    const std::string prompt = std::move(g_pending);
    g_pending.clear();
    if (!ConEditLine(prompt, g_question, g_typed.line, newline)) {
      g_typed.ended = true;
      return EOF;
    }
    g_typed.newline = newline;
    g_typed.ended = !newline;
  }
}
#else
void Asking(std::string_view) {}
int NextByte() {
  if (Terminals()) {
    WritePending();
    std::fflush(stdout);
  }
  return std::getc(stdin);
}
#endif

// Appends the answer text for an error report: control characters would
// upset the terminal, so they are shown as '?'.
void AppendShown(std::string& out, std::string_view s) { out += settings::Shown(s); }

// Reads the rest of the current line into `line`, keeping at most `keep`
// characters (the rest is discarded). Returns false at the end of input
// before any character. `cut` tells whether characters were dropped.
bool ReadLine(std::string& line, size_t keep, bool& cut) {
  line.clear();
  cut = false;
  int c = NextByte();
  if (c == EOF) return false;
  bool cr = false;  // a '\r' held back: it may be the line ending
  auto put = [&](char ch) {
    if (line.size() < keep) line += ch;
    else cut = true;
  };
  while (c != EOF && c != '\n') {
    if (cr) put('\r');
    cr = (c == '\r');
    if (!cr) put(static_cast<char>(c));
    c = NextByte();
  }
  if (cr && c == EOF) put('\r');
  return true;
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void Report(const std::string& line);

// The report of an answer that is not a number, with the form it takes.
[[noreturn]] void NotANumber(std::string_view what, std::string_view word, bool whole) {
  std::string line = g_program;
  line += ": ";
  line += what;
  line += " is not a number: \"";
  AppendShown(line, word);
  line += whole ? "\" (a whole number such as -12; the first word of the line is read)\n"
                : "\" (a decimal number such as -12.5; the first word of the line is read)\n";
  Report(line);
}

// The first word of the first line of input that holds anything but
// blanks; the rest of that line is discarded. The blanks before and after
// the word are skipped as they come, however many there are; a word longer
// than any number a person types is refused. The end of input before a
// word is an error report.
std::string ReadNumberLine(std::string_view what, bool whole) {
  constexpr size_t kLongestWord = 1000;
  Asking(what);
  int c = NextByte();
  for (;;) {
    while (IsBlank(c)) c = NextByte();
    if (c == EOF) ConFailMessage("end of input while reading " + std::string(what));
    if (c != '\n') break;
    c = NextByte();  // a blank line: skipped
  }
  std::string word;
  bool long_word = false;
  for (; c != EOF && c != '\n' && !IsBlank(c); c = NextByte()) {
    if (word.size() < kLongestWord) word += static_cast<char>(c);
    else long_word = true;
  }
  while (c != EOF && c != '\n') c = NextByte();
  if (long_word) NotANumber(what, word.substr(0, 40) + "...", whole);
  return word;
}

// Output held back. While standard output is a file (which may be the map
// data file that is yet to be named) nothing is written to it: what the
// programs write is kept here until the map data file is known to be
// another file. A pipe or a terminal is written at once.
enum class Hold { Undecided, Holding, Free };
Hold g_hold = Hold::Undecided;
std::string g_held;
// The dialogue before the file name is a few hundred characters; only
// endless refused answers come near this.
constexpr size_t kMostHeld = size_t{1} << 20;

bool Holding() {
  if (g_hold == Hold::Undecided) {
    struct stat st {};
    const bool file = ::fstat(STDOUT_FILENO, &st) == 0 &&
                      (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
    g_hold = file ? Hold::Holding : Hold::Free;
  }
  return g_hold == Hold::Holding;
}

// Writes what was held (errors go unreported: the report follows).
void WriteHeldQuietly() {
  if (g_hold != Hold::Holding) return;
  g_hold = Hold::Free;
  std::fwrite(g_held.data(), 1, g_held.size(), stdout);
  g_held.clear();
}

[[noreturn]] void Report(const std::string& line) {
  WriteHeldQuietly();
  WritePendingAtExit();
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
#ifdef TERRALOG_FUZZ
  throw ConsoleExit{1};
#else
  std::exit(1);
#endif
}

}  // namespace

void ConSetProgram(const char* name) {
  g_program = name;
  // A write past the file size limit fails with EFBIG and is reported as
  // any failed write, instead of the signal ending the program unheard.
  std::signal(SIGXFSZ, SIG_IGN);
}

std::string ConShown(std::string_view s) {
  std::string shown;
  AppendShown(shown, s);
  return shown;
}

void ConWrite(std::string_view text) {
  if (text.empty()) return;
  if (Holding()) {
    if (g_held.size() + text.size() > kMostHeld) {
      g_hold = Hold::Free;  // the report alone: nothing held is written
      g_held.clear();
      ConFailMessage(
          "too much output before the map data file is named (standard output is a file)");
    }
    g_held.append(text);
    return;
  }
  if (Terminals()) WriteToTerminal(text);
  else WriteOut(text);
}

namespace {

// Flushes what was written, all but a line's text held back for the editor.
void FlushWritten() {
  if (Holding()) return;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ConWriteFailed("standard output", errno);
  }
}

}  // namespace

void ConFlush() {
  if (!Holding()) WritePending();
  FlushWritten();
}

void ConPrompt(std::string_view text) {
  ConWrite(text);
  FlushWritten();
}

void ConEndLine() {
  ConWrite("\n");
  ConFlush();
}

std::string ConReadField(size_t n, bool pad_to_n, std::string_view what, std::string* typed) {
  Asking(what);
  std::string field;
  bool cut = false;
  const size_t keep = typed != nullptr ? std::max(n, kTypedShown + 1) : n;
  if (!ReadLine(field, keep, cut)) {
    ConFailMessage("end of input while reading " + std::string(what));
  }
  if (typed != nullptr) {
    *typed = field.size() > kTypedShown || cut ? field.substr(0, kTypedShown) + "..." : field;
    if (field.size() > n) field.resize(n);
  }
  if (pad_to_n && field.size() < n) field.append(n - field.size(), ' ');
  return field;
}

bool ConOutputHeld() { return Holding(); }

void ConReleaseOutput() {
  if (g_hold != Hold::Holding) return;
  g_hold = Hold::Free;
  ConWrite(g_held);
  g_held.clear();
  g_held.shrink_to_fit();
  ConFlush();
}

void ConDropOutput() {
  g_hold = Hold::Free;
  g_held.clear();
}

int16_t ConReadInt(std::string_view what) {
  std::string t = ReadNumberLine(what, true);
  size_t i = 0;
  bool neg = false;
  if (t[i] == '+' || t[i] == '-') neg = (t[i++] == '-');
  if (i == t.size()) NotANumber(what, t, true);
  long v = 0;
  bool big = false;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) NotANumber(what, t, true);
    if (!big) {
      v = v * 10 + (t[i] - '0');
      if (v > 32767) big = true;
    }
  }
  if (neg) v = -v;
  if (big) {
    ConFail(std::string(what) + " is out of range:", t);
  }
  return static_cast<int16_t>(v);
}

float ConReadReal(std::string_view what) {
  std::string t = ReadNumberLine(what, false);
  // Decimal form only: [sign] (digits [. [digits]] | . digits) [e [sign] digits]
  size_t i = 0, n = t.size();
  if (t[i] == '+' || t[i] == '-') ++i;
  size_t mant = 0;
  while (i < n && IsDigit(t[i])) ++i, ++mant;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && IsDigit(t[i])) ++i, ++mant;
  }
  bool ok = mant > 0;
  if (ok && i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp = 0;
    while (i < n && IsDigit(t[i])) ++i, ++exp;
    ok = exp > 0;
  }
  if (!ok || i != n) NotANumber(what, t, false);
  errno = 0;
  float v = std::strtof(t.c_str(), nullptr);
  if (std::isinf(v)) ConFail(std::string(what) + " is out of range:", t);
  return v;
}

void ConFail(std::string_view error, std::string_view input, std::string_view detail) {
  std::string line = g_program;
  line += ": ";
  line += error;
  line += " \"";
  AppendShown(line, input);
  line += '"';
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  line += '\n';
  Report(line);
}

void ConFailMessage(std::string_view message) {
  std::string line = g_program;
  line += ": ";
  line += message;
  line += '\n';
  Report(line);
}

void ConWriteFailed(std::string_view where, int errnum) {
  if (errnum == EPIPE) {  // the reader went away: end quietly
#ifdef TERRALOG_FUZZ
    throw ConsoleExit{141};
#else
    std::exit(141);
#endif
  }
  std::string msg = "cannot write to ";
  msg += where;
  msg += ": ";
  msg += errnum != 0 ? std::strerror(errnum) : "write error";
  ConFailMessage(msg);
}

char* AppendInt(char* out, long long v, int width) {
  char digits[24];
  int n = 0;
  // Work on the negative value so that the smallest long long is safe.
  long long x = v < 0 ? v : -v;
  do {
    digits[n++] = static_cast<char>('0' - x % 10);
    x /= 10;
  } while (x != 0);
  if (v < 0) digits[n++] = '-';
  for (int pad = width - n; pad > 0; --pad) *out++ = ' ';
  while (n > 0) *out++ = digits[--n];
  return out;
}

std::string FormatInt(long long v, int width) {
  char buf[24];
  std::string out;
  if (width > 20) out.assign(static_cast<size_t>(width - 20), ' '), width = 20;
  char* end = AppendInt(buf, v, width);
  out.append(buf, end);
  return out;
}

std::string FormatCount(long long count, int width) {
  return FormatInt(count, width - 1) + ".";
}

std::string FormatFixed(double v, int width, int decimals) {
  std::string body;
  if (!std::isfinite(v)) {
    body = std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  } else {
    double m = std::fabs(v);
    // Kept digits K of the rounded magnitude K * 10^p (K empty: zero).
    std::string K;
    int p = -decimals;
    if (m != 0) {
      // Every exact decimal digit of the value: a float has at most 112
      // significant digits, an integer count up to 2^63 has 19.
      char buf[200];
      std::snprintf(buf, sizeof buf, "%.160e", m);
      std::string_view s(buf);
      size_t epos = s.find('e');
      int X = std::atoi(buf + epos + 1);
      std::string D;
      D += s[0];
      D.append(s.substr(2, epos - 2));
      int e = X + 1;  // digits before the point
      p = std::max(-decimals, e - 7);
      int L = X - p;  // index in D of the last kept digit
      if (L >= 0) K = D.substr(0, static_cast<size_t>(L) + 1);
      size_t first_dropped = static_cast<size_t>(L + 1);
      if (L + 1 >= 0 && first_dropped < D.size() && D[first_dropped] >= '5') {
        // Round the magnitude up, carrying leftwards.
        int i = static_cast<int>(K.size()) - 1;
        while (i >= 0 && K[static_cast<size_t>(i)] == '9') K[static_cast<size_t>(i--)] = '0';
        if (i >= 0) ++K[static_cast<size_t>(i)];
        else K.insert(K.begin(), '1');
      }
      while (!K.empty() && K.front() == '0') K.erase(K.begin());
    }
    int top = p + static_cast<int>(K.size()) - 1;  // position of K's first digit
    auto digit_at = [&](int pos) -> char {
      if (K.empty() || pos < p || pos > top) return '0';
      return K[static_cast<size_t>(top - pos)];
    };
    if (v < 0) body += '-';
    for (int pos = std::max(top, 0); pos >= 0; --pos) body += digit_at(pos);
    body += '.';
    for (int pos = -1; pos >= -decimals; --pos) body += digit_at(pos);
  }
  if (static_cast<int>(body.size()) < width) {
    body.insert(0, static_cast<size_t>(width) - body.size(), ' ');
  }
  return body;
}
