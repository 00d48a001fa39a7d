/*
 * Turns a terminal's byte stream into events and sorts those into keys and answers. Push is a
 * state machine: Ground passes plain bytes through, Escape picks the kind of sequence, and the
 * other states gather it in csi_ or body_ until its end yields an event. Silence settles what no
 * further byte has settled. KeyOf then maps an event to a PC key code, while Learn records an
 * answer in a Report and tells the caller whether the event was one.
 */
#include "terminput/terminput.h"

#include <algorithm>
#include <cstring>

namespace terminput {
namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCancel = 0x18, kSubstitute = 0x1A;  // abort a sequence

bool IsStringIntroducer(uint8_t b) { return b == 'P' || b == ']' || b == '_' || b == '^' || b == 'X'; }

// The limit is tested before multiplying, so the int cannot overflow. With n = 214748364, digit 7
// gives exactly kParamMax; digit 8 lowers the bound to 214748363 and the result sticks at
// kParamMax.
int Saturated(int n, int digit) { return n > (kParamMax - digit) / 10 ? kParamMax : n * 10 + digit; }

}  // namespace

void Parser::StartCsi(bool ss3) {
  // The whole event is cleared because digits are added onto params and missing parameters must
  // read as 0.
  csi_ = Event{};
  csi_.type = Event::Type::Csi;
  csi_.ss3 = ss3;
  param_started_ = false;
  state_ = State::Csi;
}

bool Parser::EndString(Event& out) {
  out = Event{};
  out.type = Event::Type::String;
  out.introducer = introducer_;
  out.truncated = truncated_;
  out.body = std::string_view(body_, body_size_);
  state_ = State::Ground;
  return true;
}

bool Parser::Push(uint8_t b, Event& out) {
  switch (state_) {
    case State::Ground:
      if (b == kEscape) {
        state_ = State::Escape;
        return false;
      }
      out = Event{};
      out.byte = b;
      return true;

    case State::Escape:
      if (b == '[' || b == 'O') {
        StartCsi(b == 'O');
        return false;
      }
      if (IsStringIntroducer(b)) {
        introducer_ = static_cast<char>(b);
        body_size_ = 0;
        truncated_ = false;
        state_ = State::String;
        return false;
      }
      // The first Escape is reported as a key and the state stays Escape, so the second is still
      // pending and may begin a sequence.
      if (b == kEscape) {  // Escape, then a new sequence or key
        out = Event{};
        out.byte = kEscape;
        return true;
      }
      if (b == '\\') {  // a string terminator on its own: the end of a string cut short
        state_ = State::Ground;
        return false;
      }
      out = Event{};
      out.byte = b;
      out.escaped = true;
      state_ = State::Ground;
      return true;

    case State::LinuxFunction:
      state_ = State::Ground;
      if (b == kEscape) {
        state_ = State::Escape;
        return false;
      }
      // Any other byte is swallowed along with the sequence, so it does not turn up as a typed
      // key.
      if (b < 'A' || b > 'E') return false;
      csi_.final = static_cast<char>(b);
      out = csi_;
      return true;

    case State::Csi: {
      Event& c = csi_;
      if (b == kEscape) {  // an Escape cuts the sequence off and begins anew
        state_ = State::Escape;
        return false;
      }
      if (b == kCancel || b == kSubstitute || b >= 0x80) {
        state_ = State::Ground;
        return false;
      }
      if (b < 0x20) return false;  // a control inside is not part of it
      // Taken this way only directly after ESC [. Once a parameter, marker or intermediate has
      // come, '[' is an ordinary final byte.
      if (b == '[' && !c.ss3 && c.count == 0 && !param_started_ && c.marker == 0 && c.intermediate == 0) {
        c.linux_function = true;
        state_ = State::LinuxFunction;
        return false;
      }
      if (b >= '<' && b <= '?') {
        if (c.count == 0 && !param_started_ && c.intermediate == 0) c.marker = static_cast<char>(b);
        return false;
      }
      if ((b >= '0' && b <= '9') || b == ';' || b == ':') {
        if (c.intermediate != 0) return false;  // parameters after intermediates: malformed, read past
        if (!param_started_) {
          param_started_ = true;
          // The count may reach kMaxParams + 1, one past the array. Index i is then kMaxParams,
          // which fails the test before the store, so digits of surplus parameters are dropped and
          // not added to the last one kept. The count is clamped again before the event goes out.
          c.count = std::min(c.count + 1, kMaxParams + 1);
        }
        const int i = c.count - 1;
        // A separator opens the next parameter at once: in "6;20" the count is 1 at the 6 and 2 at
        // the ';', so 20 lands in params[1]. A leading ';' leaves params[0] at 0 and counts two.
        if (b == ';' || b == ':') {
          c.count = std::min(c.count + 1, kMaxParams + 1);
          return false;
        }
        if (i < kMaxParams) c.params[i] = Saturated(c.params[i], b - '0');
        return false;
      }
      if (b >= 0x20 && b <= 0x2F) {
        c.intermediate = static_cast<char>(b);
        return false;
      }
      // A final byte, 0x40-0x7E.
      c.count = std::min(c.count, kMaxParams);
      c.final = static_cast<char>(b);
      state_ = State::Ground;
      out = c;
      return true;
    }

    case State::String:
      if (b == kEscape) {
        state_ = State::StringEscape;
        return false;
      }
      if (b == kBell) return EndString(out);
      if (body_size_ < kMaxBody) {
        body_[body_size_++] = static_cast<char>(b);
      } else {
        // The state stays String, so the excess is read up to the terminator and does not spill
        // out as keys.
        truncated_ = true;
      }
      return false;

    case State::StringEscape:
      if (b == '\\') return EndString(out);
      // An Escape inside a string ends it unfinished: it is dropped and
      // the Escape begins what follows.
      state_ = State::Escape;
      // This byte follows an Escape, so the Escape case must judge it: after an unfinished string,
      // ESC [ A still gives the up key. The recursion is one deep, as that case does not call
      // Push.
      return Push(b, out);
  }
  return false;
}

bool Parser::Silence(int silent_ms, Event& out) {
  // An unfinished CSI is not timed out here; it waits for its next byte however long the line is
  // silent.
  if (state_ == State::Escape && silent_ms >= escape_silence_ms_) {
    state_ = State::Ground;
    out = Event{};
    out.byte = kEscape;
    return true;
  }
  if ((state_ == State::String || state_ == State::StringEscape) && silent_ms >= kStringSilenceMs)
    state_ = State::Ground;
  return false;
}

namespace {

// The second codes of the keys that terminals send as sequences.
uint8_t CodeOfFinal(char final) {
  switch (final) {
    case 'A': return 72;  // up
    case 'B': return 80;  // down
    case 'C': return 77;  // right
    case 'D': return 75;  // left
    case 'H': return 71;  // home
    case 'F': return 79;  // end
    case 'P': return 59;  // F1
    case 'Q': return 60;  // F2
    case 'R': return 61;  // F3
    case 'S': return 62;  // F4
    default: return 0;
  }
}
uint8_t CodeOfNumber(int n) {
  switch (n) {
    case 1: case 7: return 71;  // home
    case 2: return 82;          // insert
    case 3: return 83;          // delete
    case 4: case 8: return 79;  // end
    case 5: return 73;          // page up
    case 6: return 81;          // page down
    // The numbers skip 16 and 22, hence separate ranges for F1-F5 and F6-F10; 13 gives 59 + 2 =
    // 61, F3.
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(59 + n - 11);  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(64 + n - 17);  // F6-F10
    case 23: return 133;  // F11
    case 24: return 134;  // F12
    default: return 0;
  }
}

// A byte as a key: a line end is RETURN; from a terminal, DEL is Backspace.
uint8_t AsciiOf(uint8_t b) {
  if (b == '\n') return 13;
  if (b == 0x7F) return 8;
  return b;
}

}  // namespace

PcKey KeyOf(const Event& e) {
  PcKey k;
  switch (e.type) {
    case Event::Type::Key:
      if (e.byte == 0 && !e.escaped) return k;  // Ctrl-@ would start a false extended key
      k.count = 1;
      if (e.escaped) {
        k.ascii = kEscape;
        // Alt with a zero byte gives the Escape alone, with count left at 1.
        if (e.byte != 0) {
          k.second = AsciiOf(e.byte);
          k.count = 2;
        }
        return k;
      }
      k.ascii = AsciiOf(e.byte);
      return k;
    case Event::Type::Csi: {
      if (e.marker != 0 || e.intermediate != 0) return k;
      uint8_t code = 0;
      if (e.linux_function) {
        // Push lets through only A to E here, so the code stays within 59 to 63.
        code = static_cast<uint8_t>(59 + e.final - 'A');
      } else if (e.final == '~' && !e.ss3) {
        // Later parameters, such as modifiers, are ignored: ESC [ 3 ; 5 ~ is still delete. A
        // missing number reads as 0 and gives no key.
        code = CodeOfNumber(e.Param(0));
      } else {
        code = CodeOfFinal(e.final);
      }
      if (code == 0) return k;
      k.count = 1;
      k.scan = code;
      return k;
    }
    case Event::Type::String:
      return k;
  }
  return k;
}

bool Learn(const Event& e, Report& r) {
  if (e.type == Event::Type::Key) return false;
  if (e.type == Event::Type::String) {
    const std::string_view b = e.body;
    if (e.introducer == '_' && !b.empty() && b[0] == 'G') {
      const size_t semi = b.find(';');
      // The keys lie between the 'G' and the first ';': "Gi=31;OK" has the ';' at 5, so four
      // characters from 1 give "i=31".
      const std::string_view keys = b.substr(1, semi == std::string_view::npos ? std::string_view::npos : semi - 1);
      bool ours = false;
      // Each item between commas is compared whole, so "i=310" does not match. On the last item
      // comma is keys.size(), which puts `at` past the end and stops the loop.
      for (size_t at = 0; at <= keys.size();) {
        const size_t comma = std::min(keys.find(',', at), keys.size());
        if (keys.substr(at, comma - at) == "i=31") ours = true;
        at = comma + 1;
      }
      if (ours && semi != std::string_view::npos) {
        if (b.substr(semi + 1) == "OK")
          r.kitty = true;
        else
          r.kitty_refused = true;
      }
    } else if (e.introducer == 'P' && b.size() >= 2 && b[0] == '>' && b[1] == '|') {
      // Cut to 63 characters, leaving room in version for the terminating zero.
      const std::string_view name = b.substr(2, sizeof r.version - 1);
      size_t n = 0;
      for (const char c : name) r.version[n++] = (c < 0x20 || c == 0x7F) ? '?' : c;
      r.version[n] = '\0';
    }
    // Every string counts as an answer, even one with nothing to record, so the caller does not
    // take it for a key.
    return true;
  }
  // CSI.
  if (e.ss3) return false;
  if (e.marker == '?' && e.final == 'c' && e.intermediate == 0) {
    r.attributes = true;
    // The cap keeps the counter from overflowing however many answers come.
    if (r.attributes_answers < 1000) ++r.attributes_answers;
    for (int i = 0; i < e.count; ++i)
      if (e.params[i] == 4) r.sixels = true;
    return true;
  }
  if (e.marker == '?' && e.final == 'S' && e.intermediate == 0) {
    // XTSMGRAPHICS: item 2 (sixel geometry), status 0 (done).
    if (e.count >= 4 && e.params[0] == 2 && e.params[1] == 0 && e.params[2] > 0 && e.params[3] > 0) {
      r.sixel_width = e.params[2];
      r.sixel_height = e.params[3];
      r.sixel_limit_known = true;
    }
    return true;
  }
  if (e.marker == '?' && e.intermediate == '$' && e.final == 'y') {
    if (e.count >= 2 && e.params[0] == 2026) {
      r.sync_known = true;
      // 1 (set) and 2 (reset) both mean the mode can be switched. Any other status leaves sync
      // false but known.
      r.sync = e.params[1] == 1 || e.params[1] == 2;
    }
    return true;
  }
  if (e.marker != 0 || e.intermediate != 0) return true;
  if (e.final == 't') {
    // Both sizes must be positive, so an empty or zero answer does not overwrite one already
    // stored. Height comes first here: 6;20;10 is a cell 20 high and 10 wide.
    if (e.count >= 3 && e.params[1] > 0 && e.params[2] > 0) {
      if (e.params[0] == 6) {
        r.cell_height = e.params[1];
        r.cell_width = e.params[2];
      } else if (e.params[0] == 4) {
        r.area_height = e.params[1];
        r.area_width = e.params[2];
      }
    }
    return true;
  }
  // What remains is plain CSI, such as arrows and function keys, left for KeyOf.
  return false;
}

}  // namespace terminput
