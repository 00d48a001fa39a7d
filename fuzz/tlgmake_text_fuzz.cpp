// tlgmake's multi-segment text reader. The same text is read whole and fed
// in pieces of the fuzzer's choosing: both must give the same records or
// the same refusal. Every record must be in range, and when the text is
// accepted and its numbers are plain enough to evaluate here exactly, the
// records must be those of an independent reading: segments at ">" lines,
// "lon lat [level]" points rounded to whole minutes half away from zero,
// longitudes brought into -180..180, repeated points dropped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mapdata/map_record.h"
#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/line_sink.h"
#include "tools/tlgmake/read_gmt_text.h"

namespace {

struct Collect : RecordOutput {
  std::vector<MapRecord> records;
  void Put(const MapRecord& r) override { records.push_back(r); }
};

struct Result {
  bool ok = true;
  std::string message;
  std::vector<MapRecord> records;
};

constexpr int kCode = 1001, kLevel = 2;

Result Read(std::string_view text, const std::vector<size_t>& pieces) {
  Result res;
  Collect out;
  LineSink sink(LevelOptions{}, out);
  try {
    TextReader reader(TextSettings{"t.txt", kCode, kLevel}, sink);
    size_t at = 0, k = 0;
    while (at < text.size()) {
      size_t n = pieces.empty() ? text.size() : pieces[k++ % pieces.size()];
      if (n > text.size() - at) n = text.size() - at;
      reader.Feed(text.substr(at, n));
      at += n;
    }
    reader.Finish();
  } catch (const Failure& f) {
    res.ok = false;
    res.message = f.message;
  }
  res.records = out.records;
  return res;
}

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "tlgmake_text_fuzz: %s\n", what);
  std::abort();
}

bool Same(const MapRecord& a, const MapRecord& b) {
  return a.code == b.code && a.lat == b.lat && a.lon == b.lon;
}

// ---- the independent reading ------------------------------------------

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

__extension__ typedef __int128 i128;

// Whole minutes of `text` degrees, exactly, for numbers of at most 26
// digits and one-digit exponents; nothing for any other form.
std::optional<long> Minutes(std::string_view t) {
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  i128 n = 0;
  int digits = 0, scale = 0;
  auto take = [&](char c) {
    if (++digits <= 26) n = n * 10 + (c - '0');
  };
  while (i < t.size() && Digit(t[i])) take(t[i++]);
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && Digit(t[i])) take(t[i++]), ++scale;
  }
  if (digits == 0 || digits > 26) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    int e = 0, ed = 0;
    while (i < t.size() && Digit(t[i])) e = ed < 2 ? e * 10 + (t[i] - '0') : e, ++i, ++ed;
    if (ed == 0 || ed > 1) return std::nullopt;
    scale += eneg ? e : -e;
  }
  if (i != t.size()) return std::nullopt;
  n *= 60;  // minutes times 10^scale
  for (; scale < 0; ++scale) n *= 10;
  i128 p = 1;
  for (int k = 0; k < scale; ++k) p *= 10;
  i128 q = n / p;
  if ((n % p) * 2 >= p) ++q;  // half away from zero, on the magnitude
  if (q > 1000000) return std::nullopt;
  return static_cast<long>(neg ? -q : q);
}

// The records of an accepted text, or nothing when a number is beyond the
// forms Minutes evaluates.
std::optional<std::vector<MapRecord>> Expected(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<MapRecord> out;
  int code = kCode;
  bool have = false;  // the segment in progress has its header
  MapRecord last{};
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    if (line.empty() || line[0] == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (line[0] == '>') {
      std::string_view rest = Trimmed(line.substr(1));
      code = kCode;
      if (!rest.empty() && rest.size() <= 5) {
        long v = 0;
        bool digits = true;
        for (char c : rest) digits = digits && Digit(c), v = v * 10 + (c - '0');
        if (digits && v >= 6 && v <= 32767) code = static_cast<int>(v);
      }
      have = false;
    } else {
      std::vector<std::string_view> f;
      size_t i = 0;
      while (i < line.size() && f.size() < 3) {
        while (i < line.size() && (Blank(line[i]) || line[i] == ',')) ++i;
        size_t j = i;
        while (j < line.size() && !Blank(line[j]) && line[j] != ',') ++j;
        if (j > i) f.push_back(line.substr(i, j - i));
        i = j;
      }
      if (f.size() < 2) return std::nullopt;
      const auto lon = Minutes(f[0]);
      const auto lat = Minutes(f[1]);
      if (!lon || !lat) return std::nullopt;
      long x = *lon;
      if (x > 10800) x -= 21600;
      if (x < -10800) x += 21600;
      const int level = f.size() == 3 && f[2].size() == 1 && f[2][0] >= '1' && f[2][0] <= '5'
                            ? f[2][0] - '0'
                            : kLevel;
      const MapRecord r{static_cast<int16_t>(have ? level : code), static_cast<int16_t>(*lat),
                        static_cast<int16_t>(x)};
      // 180 degrees east and west are one place.
      const bool same = r.lat == last.lat &&
                        (r.lon == last.lon || (r.lon == -last.lon && (r.lon == 10800 || r.lon == -10800)));
      if (!have || !same) {
        out.push_back(r);
        last = r;
        have = true;
      }
    }
    if (end == text.size()) break;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes b{data, size};
  std::vector<size_t> pieces;
  for (uint32_t k = b.Take(1) % 8; k > 0; --k) pieces.push_back(1 + b.Take(1));
  const std::string_view text(reinterpret_cast<const char*>(b.data), b.size);

  const Result whole = Read(text, {});
  const Result split = Read(text, pieces.empty() ? std::vector<size_t>{1} : pieces);
  if (whole.ok != split.ok || whole.message != split.message)
    Mismatch("pieces gave another outcome than the whole text");
  // A refused text may have handed on its first lines already, more of them
  // when it came in pieces; an accepted one must give the same records.
  if (whole.ok) {
    if (whole.records.size() != split.records.size()) Mismatch("pieces gave other records");
    for (size_t i = 0; i < whole.records.size(); ++i)
      if (!Same(whole.records[i], split.records[i])) Mismatch("pieces gave other records");
  }

  for (const MapRecord& r : split.records) {
    if (r.code < 1 || r.lat < -5400 || r.lat > 5400 || r.lon < -10800 || r.lon > 10800)
      Mismatch("a record out of range");
  }
  if (!whole.ok) return 0;
  if (const auto want = Expected(text)) {
    if (want->size() != whole.records.size()) Mismatch("another number of records");
    for (size_t i = 0; i < want->size(); ++i)
      if (!Same((*want)[i], whole.records[i])) Mismatch("another record");
  }
  return 0;
}
