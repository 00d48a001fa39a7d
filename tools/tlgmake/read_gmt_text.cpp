#include "tools/tlgmake/read_gmt_text.h"

#include <string>
#include <vector>

#include "tools/tlgmake/add_position.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The header code a ">" line names, or `fallback`.
int SegmentCode(std::string_view rest, int fallback) {
  rest = Trim(rest);
  if (rest.empty() || rest.size() > 5) return fallback;
  long v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + (c - '0');
  }
  return v >= 6 && v <= 32767 ? static_cast<int>(v) : fallback;
}

// Splits a data line at blanks and commas.
std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (IsBlank(s[i]) || s[i] == ',')) ++i;
    size_t j = i;
    while (j < s.size() && !IsBlank(s[j]) && s[j] != ',') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

void ReadGmtText(std::string_view text, const InputSpec& in, MapBuilder& b) {
  BeginLine(b, in.code, in.level);
  long line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (line.find('\0') != std::string_view::npos)
      throw InputError{in.name, line_no, "binary data in a text file"};
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '>') {
      BeginLine(b, SegmentCode(line.substr(1), in.code), in.level);
      continue;
    }
    const std::vector<std::string_view> f = Fields(line);
    if (f.size() < 2)
      throw InputError{in.name, line_no, "expected \"lon lat\", found \"" + std::string(line) + "\""};
    AddPosition(b, f[0], f[1], in.name, line_no);
  }
}
