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

namespace {

const char* g_program = "terralog";

// Appends the answer text for an error report: control characters would
// upset the terminal, so they are shown as '?'.
void AppendShown(std::string& out, std::string_view s) { out += settings::Shown(s); }

// Reads the rest of the current line into `line`, keeping at most `keep`
// characters (the rest is discarded). Returns false at the end of input
// before any character. `cut` tells whether characters were dropped.
bool ReadLine(std::string& line, size_t keep, bool& cut) {
  line.clear();
  cut = false;
  int c = std::getc(stdin);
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
    c = std::getc(stdin);
  }
  if (cr && c == EOF) put('\r');
  return true;
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first word of the first line of input that holds anything but
// blanks; the rest of that line is discarded. The blanks before and after
// the word are skipped as they come, however many there are; a word longer
// than any number a person types is refused. The end of input before a
// word is an error report.
std::string ReadNumberLine(std::string_view what) {
  constexpr size_t kLongestWord = 1000;
  int c = std::getc(stdin);
  for (;;) {
    while (IsBlank(c)) c = std::getc(stdin);
    if (c == EOF) ConFailMessage("end of input while reading " + std::string(what));
    if (c != '\n') break;
    c = std::getc(stdin);  // a blank line: skipped
  }
  std::string word;
  bool long_word = false;
  for (; c != EOF && c != '\n' && !IsBlank(c); c = std::getc(stdin)) {
    if (word.size() < kLongestWord) word += static_cast<char>(c);
    else long_word = true;
  }
  while (c != EOF && c != '\n') c = std::getc(stdin);
  if (long_word) ConFail(std::string(what) + " is not a number:", word.substr(0, 40) + "...");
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
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    ConWriteFailed("standard output", errno);
  }
}

void ConFlush() {
  if (Holding()) return;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ConWriteFailed("standard output", errno);
  }
}

void ConPrompt(std::string_view text) {
  ConWrite(text);
  ConFlush();
}

void ConEndLine() {
  ConWrite("\n");
  ConFlush();
}

std::string ConReadField(size_t n, bool pad_to_n, std::string_view what, std::string* typed) {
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
  std::string t = ReadNumberLine(what);
  size_t i = 0;
  bool neg = false;
  if (t[i] == '+' || t[i] == '-') neg = (t[i++] == '-');
  if (i == t.size()) ConFail(std::string(what) + " is not a number:", t);
  long v = 0;
  bool big = false;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) ConFail(std::string(what) + " is not a number:", t);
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
  std::string t = ReadNumberLine(what);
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
  if (!ok || i != n) ConFail(std::string(what) + " is not a number:", t);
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
