// What a terminal sends, parsed: the keys a person types and the answers
// the terminal gives to queries, told apart byte by byte. Pure: no file
// descriptors, no clock (the caller says how long the line has been
// silent), no allocation per byte, so it is tested from tables and fuzzed
// without a terminal.
//
// Control sequences of any length are taken whole: CSI (ESC [), SS3
// (ESC O), and the strings DCS (ESC P), OSC (ESC ]), APC (ESC _), PM
// (ESC ^) and SOS (ESC X), which end at ST (ESC \) or BEL. Numbers
// saturate, at most kMaxParams parameters and kMaxBody bytes of a string
// are kept, and the rest is read past, so nothing a terminal sends can
// grow memory or spill into keys. A sequence that is not complete stays
// pending across reads (a slow link may split an answer anywhere); only a
// lone Escape is resolved by silence (longer while answers are awaited, as
// an answer split just after its Escape would else type its rest), and a
// string left open for kStringSilenceMs is given up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace terminput {

inline constexpr int kMaxParams = 16;
inline constexpr size_t kMaxBody = 512;
inline constexpr int kParamMax = 2147483647;  // numbers saturate here
// Silence after a lone Escape that makes it the Escape key.
inline constexpr int kEscapeSilenceMs = 30;
// Silence inside an open string after which it is given up.
inline constexpr int kStringSilenceMs = 1000;

struct Event {
  enum class Type : uint8_t {
    Key,     // `byte`, after an Escape when `escaped` (Alt and a key)
    Csi,     // ESC [ or ESC O: marker, params, intermediate, final
    String,  // DCS, OSC, APC, PM or SOS: `introducer` and `body`
  };
  Type type = Type::Key;
  // Key.
  uint8_t byte = 0;
  bool escaped = false;
  // Csi.
  bool ss3 = false;          // ESC O rather than ESC [
  bool linux_function = false;  // ESC [ [ A-E: the Linux console's F1-F5
  char marker = 0;           // a private marker <, =, > or ?, or 0
  char intermediate = 0;     // the last intermediate byte (0x20-0x2F), or 0
  char final = 0;
  int count = 0;             // parameters given (a trailing empty one counts)
  int params[kMaxParams] = {};  // missing ones are 0
  // String.
  char introducer = 0;       // 'P', ']', '_', '^' or 'X'
  bool truncated = false;    // the body was longer than kMaxBody
  std::string_view body;     // valid until the next Push

  int Param(int i, int missing = 0) const { return i < count && params[i] != 0 ? params[i] : missing; }
};

class Parser {
 public:
  // Takes one byte; true when it completes an event, stored in `out`.
  bool Push(uint8_t byte, Event& out);
  // The line has been silent for `silent_ms` since the last byte: true
  // when that resolves a lone Escape into the Escape key (in `out`). An
  // open string given up yields nothing.
  bool Silence(int silent_ms, Event& out);
  // While answers are awaited a lone Escape waits kStringSilenceMs.
  void AwaitAnswers(bool on) { escape_silence_ms_ = on ? kStringSilenceMs : kEscapeSilenceMs; }
  // True while a sequence has begun and not ended.
  bool Pending() const { return state_ != State::Ground; }
  // True while only a lone Escape is pending, which silence resolves.
  bool EscapePending() const { return state_ == State::Escape; }
  void Reset() { state_ = State::Ground; }

 private:
  enum class State : uint8_t { Ground, Escape, Csi, LinuxFunction, String, StringEscape };
  void StartCsi(bool ss3);
  bool EndString(Event& out);

  State state_ = State::Ground;
  int escape_silence_ms_ = kEscapeSilenceMs;
  Event csi_;
  bool param_started_ = false;
  char introducer_ = 0;
  size_t body_size_ = 0;
  bool truncated_ = false;
  char body_[kMaxBody];
};

// The PC key a key event or key sequence stands for: `ascii`, or 0 with
// `scan` for an extended key (arrows, Home, F1...). Answers, private
// sequences and sequences no key sends give nothing. An Alt-key gives the
// Escape key then the key: `count` is 2 and `second` holds the key.
struct PcKey {
  int count = 0;
  uint8_t ascii = 0, scan = 0;
  uint8_t second = 0;
};
PcKey KeyOf(const Event& e);

// What the terminal has said about itself, filled in by Learn from its
// answers whenever they come.
struct Report {
  bool attributes = false;  // answered the primary device attributes
  int attributes_answers = 0;  // how often (through a multiplexer: it and the terminal)
  bool sixels = false;      // ... naming sixel graphics (4)
  bool kitty = false;       // answered the kitty graphics query OK
  bool kitty_refused = false;  // answered it with an error
  bool sync_known = false, sync = false;  // synchronized output (mode 2026)
  int cell_width = 0, cell_height = 0;    // CSI 6 ; height ; width t
  int area_width = 0, area_height = 0;    // CSI 4 ; height ; width t
  int sixel_width = 0, sixel_height = 0;  // CSI ? 2 ; 0 ; width ; height S
  bool sixel_limit_known = false;
  char version[64] = {};                  // DCS > | name ST
};

// Updates `r` from an answer: true when `e` was one (any CSI with a
// private marker or intermediate, any string, the window reports), so the
// caller never takes it for a key.
bool Learn(const Event& e, Report& r);

}  // namespace terminput
