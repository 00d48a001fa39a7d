// The console's answer readers against an independent reading of the rules
// in console/console.h: a number answer is the first word of the first line
// that holds anything, an optional sign and digits for an integer
// (-32767..32767), the decimal form for a REAL; a field answer is the first
// n characters of one line. After every accepted answer the next byte of
// input must be the first one after its line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

struct Line {
  std::string text;  // without its "\n", and without a "\r" just before it
  size_t next;       // offset of the first byte after the line
};

std::optional<Line> LineAt(const std::string& in, size_t at) {
  if (at >= in.size()) return std::nullopt;
  size_t end = in.find('\n', at);
  Line l;
  if (end == std::string::npos) {
    l.text = in.substr(at);
    l.next = in.size();
  } else {
    l.text = in.substr(at, end - at);
    if (!l.text.empty() && l.text.back() == '\r') l.text.pop_back();
    l.next = end + 1;
  }
  return l;
}

// The answer word and where input goes on, or nothing at the end of input.
std::optional<std::pair<std::string, size_t>> NumberWord(const std::string& in) {
  size_t at = 0;
  while (auto l = LineAt(in, at)) {
    size_t i = 0;
    while (i < l->text.size() && Blank(l->text[i])) ++i;
    if (i < l->text.size()) {
      size_t j = i;
      while (j < l->text.size() && !Blank(l->text[j])) ++j;
      return std::make_pair(l->text.substr(i, j - i), l->next);
    }
    at = l->next;
  }
  return std::nullopt;
}

std::optional<long> IntValue(const std::string& w) {
  size_t i = 0;
  bool neg = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) neg = w[i++] == '-';
  if (i == w.size()) return std::nullopt;
  long v = 0;
  for (; i < w.size(); ++i) {
    if (!Digit(w[i])) return std::nullopt;
    v = v * 10 + (w[i] - '0');
    if (v > 32767) return std::nullopt;
  }
  return neg ? -v : v;
}

bool DecimalForm(const std::string& w) {
  size_t i = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  size_t before = 0, after = 0;
  while (i < w.size() && Digit(w[i])) ++i, ++before;
  if (i < w.size() && w[i] == '.') {
    ++i;
    while (i < w.size() && Digit(w[i])) ++i, ++after;
  }
  if (before + after == 0) return false;
  if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
    ++i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    size_t e = 0;
    while (i < w.size() && Digit(w[i])) ++i, ++e;
    if (e == 0) return false;
  }
  return i == w.size();
}

[[noreturn]] void Mismatch(const char* what, const std::string& in) {
  std::fprintf(stderr, "console_fuzz: %s for input of %zu bytes\n", what, in.size());
  std::abort();
}

// The byte after the answer's line must be the next one read.
void CheckNext(const std::string& in, size_t next) {
  const int c = std::getc(stdin);
  const int want = next < in.size() ? static_cast<unsigned char>(in[next]) : EOF;
  if (c != want) Mismatch("input after the answer", in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ConSetProgram("console_fuzz");
  // The error reports each rejected answer makes go nowhere: C's stderr
  // stream only, which the fuzzer's own output (a stream it took at start)
  // and the sanitizers' (the descriptor) do not use.
  if (FILE* null = std::fopen("/dev/null", "w")) stderr = null;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes b{data, size};
  const uint32_t kind = b.Take(1) % 3;
  const size_t n = b.Take(1);
  const bool pad = (n & 1) != 0;
  const std::string in(reinterpret_cast<const char*>(b.data), b.size);
  fuzz::SetStdin(in);

  if (kind == 2) {
    auto l = LineAt(in, 0);
    std::optional<std::string> got;
    try {
      got = ConReadField(n, pad, "the field");
    } catch (const ConsoleExit&) {
    }
    if (!l) {
      if (got) Mismatch("a field at the end of input", in);
      return 0;
    }
    if (!got) Mismatch("a field refused", in);
    std::string want = l->text.substr(0, n);
    if (pad && want.size() < n) want.append(n - want.size(), ' ');
    if (*got != want) Mismatch("another field", in);
    CheckNext(in, l->next);
    return 0;
  }

  const auto word = NumberWord(in);
  if (kind == 0) {
    std::optional<int16_t> got;
    try {
      got = ConReadInt("the integer");
    } catch (const ConsoleExit&) {
    }
    const auto want = word ? IntValue(word->first) : std::nullopt;
    if (got.has_value() != want.has_value()) Mismatch("integer accepted or refused wrongly", in);
    if (got) {
      if (*got != *want) Mismatch("another integer", in);
      CheckNext(in, word->second);
    }
    return 0;
  }

  std::optional<float> got;
  try {
    got = ConReadReal("the real");
  } catch (const ConsoleExit&) {
  }
  bool accept = word && DecimalForm(word->first);
  float want = 0;
  if (accept) {
    want = std::strtof(word->first.c_str(), nullptr);
    accept = !std::isinf(want);
  }
  if (got.has_value() != accept) Mismatch("real accepted or refused wrongly", in);
  if (got) {
    if (std::memcmp(&*got, &want, sizeof want) != 0) Mismatch("another real", in);
    CheckNext(in, word->second);
  }
  return 0;
}
