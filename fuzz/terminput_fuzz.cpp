// The terminal input parser on random bytes, two ways. As whatever a
// terminal might send: every event stays within the parser's bounds and
// what is learned is never taken for a key. As the body of an answer
// between two keys, split where the input says with long silences
// between the pieces: the two keys, and only they, come through.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "terminput/terminput.h"

namespace {

using terminput::Event;

void CheckBounds(const Event& e) {
  if (e.body.size() > terminput::kMaxBody) std::abort();
  if (e.count < 0 || e.count > terminput::kMaxParams) std::abort();
  for (const int p : e.params)
    if (p < 0) std::abort();
}

// The keys `in` gives, as bytes, fed in pieces that end at the input's own
// 0xFF bytes (dropped), `silence_ms` apart.
std::string Keys(const std::string& in, int silence_ms, bool awaiting, terminput::Report& report) {
  terminput::Parser p;
  p.AwaitAnswers(awaiting);
  std::string keys;
  Event e;
  auto take = [&](const Event& ev) {
    CheckBounds(ev);
    if (terminput::Learn(ev, report)) {
      if (terminput::KeyOf(ev).count != 0) std::abort();  // an answer that is also a key
      return;
    }
    const terminput::PcKey k = terminput::KeyOf(ev);
    if (k.count >= 1) keys += static_cast<char>(k.ascii != 0 ? k.ascii : 0x80 | (k.scan & 0x7F));
    if (k.count == 2) keys += static_cast<char>(k.second);
  };
  for (const char c : in) {
    if (static_cast<uint8_t>(c) == 0xFF) {
      if (p.Silence(silence_ms, e)) take(e);
      continue;
    }
    if (p.Push(static_cast<uint8_t>(c), e)) take(e);
  }
  if (p.Silence(terminput::kStringSilenceMs, e)) take(e);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  terminput::Report report;
  Keys(in, 0, false, report);
  Keys(in, 100, true, report);
  if (report.cell_width < 0 || report.sixel_width < 0 || report.area_height < 0) std::abort();

  // The bytes as an answer's body: a DCS string, and a CSI with a private
  // marker (its parameter bytes only).
  std::string body, params;
  for (const char c : in) {
    const auto u = static_cast<uint8_t>(c);
    if (u == 0xFF) {
      body += c;
      params += c;
      continue;
    }
    body += (u == 0x1B || u == 0x07) ? ' ' : c;
    params += static_cast<char>("0123456789;:"[u % 12]);
  }
  terminput::Report r;
  if (Keys("k\x1b[?" + params + "cm", terminput::kStringSilenceMs - 1, true, r) != "km") std::abort();
  // A string is given up after a long silence inside it (what follows is
  // keys, by design), so it is split by short pauses only.
  if (Keys("k\x1bP" + body + "\x1b\\m", terminput::kStringSilenceMs - 1, true, r) != "km") std::abort();
  return 0;
}
