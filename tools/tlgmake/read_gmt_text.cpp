/*
 * Turns text arriving in pieces of any size into segments and points for a LineSink. Feed cuts the
 * bytes into lines and carries an unfinished one over in partial_, so the result does not depend
 * on where the pieces were cut. Line then sorts out comments, segment starts and points, and
 * passes points on in minutes. The constructor opens the first segment; Finish has to come last,
 * since it flushes a final line that has no line end and closes the sink.
 */
#include "tools/tlgmake/read_gmt_text.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/tlgmake/degrees.h"
#include "tools/tlgmake/errors.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The header code a ">" line names, or `fallback`.
int SegmentCode(std::string_view rest, int fallback) {
  rest = Trim(rest);
  // Five digits at most keep v at 99999 or less, so it cannot overflow; a longer text such as
  // "007000" gives the fallback.
  if (rest.empty() || rest.size() > 5) return fallback;
  long v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + (c - '0');
  }
  return v >= 6 && v <= 32767 ? static_cast<int>(v) : fallback;
}

// The first three fields of a data line, split at blanks and commas; returns
// how many there are (at most 3).
int Fields(std::string_view s, std::string_view (&out)[3]) {
  int n = 0;
  size_t i = 0;
  while (i < s.size() && n < 3) {
    while (i < s.size() && (IsBlank(s[i]) || s[i] == ',')) ++i;
    size_t j = i;
    while (j < s.size() && !IsBlank(s[j]) && s[j] != ',') ++j;
    // Runs of separators count as one, so "10,,20" gives two fields; the test also drops the empty
    // field after trailing separators.
    if (j > i) out[n++] = s.substr(i, j - i);
    i = j;
  }
  return n;
}

}  // namespace

TextReader::TextReader(const TextSettings& settings, LineSink& sink)
    : settings_(settings), sink_(sink) {
  sink_.Begin(settings_.code);
}

void TextReader::Fail(const std::string& message) const {
  throw Failure{InputName(settings_.name) + ":" + std::to_string(line_no_) + ": " + message};
}

void TextReader::Feed(std::string_view bytes) {
  if (!started_) {
    // A UTF-8 byte order mark may open the text; it may come in pieces.
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    const size_t have = partial_.size();
    const size_t n = std::min(kBom.size() - have, bytes.size());
    // partial_ holds the part of the mark matched so far. On a mismatch those bytes stay there as
    // the start of the first line.
    if (kBom.substr(have, n) == bytes.substr(0, n)) {
      partial_.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      if (partial_.size() < kBom.size()) return;
      partial_.clear();
    }
    started_ = true;
  }
  if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    // The lines before the NUL come first, so that a fault in one of them
    // is the one reported, however the input was cut into pieces.
    Feed(bytes.substr(0, nul));
    ++line_no_;  // the NUL's own line
    Fail("binary data in a text file");
  }
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (after_cr_ && bytes[pos] == '\n') ++pos;  // the LF of a CR LF
    after_cr_ = false;
    const size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      // Checked before appending, so partial_ stays within kMaxLine even if no line end ever
      // comes.
      if (partial_.size() + (bytes.size() - pos) > kMaxLine) {
        ++line_no_;
        Fail("line longer than " + std::to_string(kMaxLine) + " bytes");
      }
      partial_.append(bytes.substr(pos));
      return;
    }
    // Remembered across calls, so a CR LF split between two pieces still ends one line, not two.
    after_cr_ = bytes[end] == '\r';
    if (partial_.empty()) {
      Line(bytes.substr(pos, end - pos));
    } else {
      partial_.append(bytes.substr(pos, end - pos));
      Line(partial_);
      partial_.clear();
    }
    pos = end + 1;
  }
}

void TextReader::Finish() {
  if (!started_ && !partial_.empty()) {  // a text shorter than a byte order mark
    // With started_ set, Feed puts these one or two bytes back into partial_ as ordinary text, for
    // the last line below.
    const std::string head = partial_;
    partial_.clear();
    started_ = true;
    Feed(head);
  }
  if (!partial_.empty()) {
    const std::string last = partial_;
    partial_.clear();
    Line(last);
  }
  sink_.End();
}

void TextReader::Line(std::string_view line) {
  ++line_no_;
  if (line.size() > kMaxLine) Fail("line longer than " + std::to_string(kMaxLine) + " bytes");
  line = Trim(line);
  if (line.empty() || line.front() == '#') return;
  if (line.front() == '>') {
    sink_.Begin(SegmentCode(line.substr(1), settings_.code));
    return;
  }
  std::string_view f[3];
  const int n = Fields(line, f);
  if (n < 2) Fail("expected \"lon lat\", found \"" + Shown(line) + "\"");
  int level = settings_.level;
  if (n == 3 && f[2].size() == 1 && f[2][0] >= '1' && f[2][0] <= '5') level = f[2][0] - '0';
  long lon = 0, lat = 0;
  auto convert = [&](std::string_view text, int limit, const char* what, long* minutes) {
    switch (DegreesToMinutes(text, limit, minutes)) {
      case DegreesStatus::kOk:
        return;
      case DegreesStatus::kNotANumber:
        Fail(std::string(what) + " \"" + Shown(text) + "\" is not a decimal number");
      case DegreesStatus::kOutOfRange:
        break;
    }
    Fail(std::string(what) + " " + Shown(text) + " is out of range (-" + std::to_string(limit) +
         " to " + std::to_string(limit) + " degrees)");
  };
  convert(f[0], 360, "longitude", &lon);
  convert(f[1], 90, "latitude", &lat);
  // Add takes the latitude first. The longitude is brought into range after the limit check: 190
  // degrees is 11400 minutes and becomes -10200.
  sink_.Add(lat, NormaliseLongitude(lon), level);
}

void ReadTextStream(std::FILE* f, const TextSettings& settings, LineSink& sink) {
  TextReader reader(settings, sink);
  std::vector<char> buf(1 << 16);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) reader.Feed({buf.data(), n});
  // fread returns 0 at the end and on an error alike; testing before Finish keeps a broken read
  // from ending as a complete text.
  if (std::ferror(f)) throw Failure{InputName(settings.name) + ": " + std::strerror(errno)};
  reader.Finish();
}
