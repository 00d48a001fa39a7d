/*
 * Looks up settings in the environment and holds each against a fixed list of words. Choose drives
 * the rest: Value fetches the text, IndexOf finds its place in the list, and on a miss Listed and
 * Invalid word the report, print it and exit.
 */
#include "settings/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace settings {

std::string Shown(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test,
    // turning UTF-8 text into '?'.
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  return out;
}

std::optional<std::string_view> Value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string_view(v);
}

std::string InvalidReport(std::string_view name, std::string_view value, std::string_view takes) {
  std::string out(name);
  out += "=\"";
  out += Shown(value);
  out += "\" is not ";
  out += takes;
  return out;
}

void Invalid(std::string_view name, std::string_view value, std::string_view takes) {
  // Flushed first so that output already printed comes before the report.
  std::fflush(stdout);
  const std::string report = InvalidReport(name, value, takes);
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, report.c_str());
  std::exit(1);
}

int IndexOf(std::string_view value, std::initializer_list<std::string_view> words) {
  int i = 0;
  for (const std::string_view w : words) {
    if (w == value) return i;
    ++i;
  }
  return -1;
}

std::string Listed(std::initializer_list<std::string_view> words) {
  std::string out;
  size_t i = 0;
  for (const std::string_view w : words) {
    // Three words give "a, b or c", two give "a or b".
    if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
    out += w;
    ++i;
  }
  return out;
}

int Choose(const char* name, std::initializer_list<std::string_view> words) {
  const std::optional<std::string_view> v = Value(name);
  if (!v) return 0;
  const int i = IndexOf(*v, words);
  if (i < 0) Invalid(name, *v, Listed(words));
  return i;
}

}  // namespace settings
