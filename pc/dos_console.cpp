// Console functions of interrupt 21h over C stdio's stdin and stdout, the
// same streams the dialogues read and write, so a byte typed ahead is never
// lost: the keyboard takes bytes only through getc(stdin), and it tells
// whether one is waiting by looking into stdio's buffer before the file
// descriptor.
//
// Keys also come from the host's window or terminal view while one is open;
// they wait in a small queue that is read first.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {

constexpr uint8_t kReturn = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEscape = 27;
constexpr int kSequenceWaitMs = 30;  // how long the rest of an escape sequence may take
constexpr int kIdleBeforeWait = 64;  // empty polls in a row before 0Bh waits 1 ms

// Keys queued from the views or from a decoded escape sequence.
struct KeyQueue {
  uint8_t bytes[256];
  uint8_t head = 0, tail = 0;  // wrap at 256
  bool empty() const { return head == tail; }
  void push(uint8_t b) {
    if (static_cast<uint8_t>(tail + 1) == head) return;  // full: the key is dropped
    bytes[tail++] = b;
  }
  uint8_t pop() { return bytes[head++]; }
};
KeyQueue g_keys;
bool g_stdin_raw = false;  // stdin is a terminal switched to raw input
int g_idle = 0;

// Bytes read ahead into stdin's buffer and not yet taken.
size_t StdinBuffered() {
#if defined(__GLIBC__)
  FILE* f = stdin;
  if (f->_IO_write_ptr > f->_IO_write_base) return 0;
  size_t n = static_cast<size_t>(f->_IO_read_end - f->_IO_read_ptr);
  constexpr int kInBackup = 0x100;  // reading the ungetc backup area
  if (f->_flags & kInBackup) n += static_cast<size_t>(f->_IO_save_end - f->_IO_save_base);
  return n;
#else
  return 0;
#endif
}

// The host's view, if one is open.
bool ViewOpen() { return Host() != nullptr && Host()->view_open(); }
void PumpView(bool keys) {
  if (Host() != nullptr) Host()->pump(keys);
}
int ViewKeyFd() { return Host() != nullptr ? Host()->key_fd() : -1; }

bool StdinEnded() { return std::feof(stdin) || std::ferror(stdin); }

// True when a byte (or the end of input) can be read from stdin's file
// descriptor within timeout_ms.
bool StdinFdReady(int timeout_ms) {
  pollfd p{.fd = ::fileno(stdin), .events = POLLIN, .revents = 0};
  if (p.fd < 0) return true;
  return ::poll(&p, 1, timeout_ms) > 0;
}

// True when getc(stdin) would not wait, buffered or on the descriptor.
bool StdinReady(int timeout_ms) {
  if (StdinBuffered() > 0) return true;
  if (StdinEnded()) return false;
  return StdinFdReady(timeout_ms);
}

int NextStdinByte(int timeout_ms) {
  if (!StdinReady(timeout_ms)) return -1;
  const int c = std::getc(stdin);
  return c == EOF ? -1 : c;
}

// A byte as a key: a line end is RETURN; from a terminal, DEL is Backspace.
uint8_t KeyOf(int c) {
  if (c == '\n') return kReturn;
  if (c == 0x7F) return kBackspace;
  return static_cast<uint8_t>(c);
}

// Second codes of the keys that terminals send as escape sequences.
uint8_t CodeOfFinal(int final) {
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
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(59 + n - 11);  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(64 + n - 17);  // F6-F10
    case 23: return 133;  // F11
    case 24: return 134;  // F12
    default: return 0;
  }
}

void QueueExtended(uint8_t code) {
  if (code == 0) return;  // a sequence we do not know is dropped
  g_keys.push(0);
  g_keys.push(code);
}

// One byte taken from stdin becomes a key.
void TakeStdinByte(int c) {
  if (g_stdin_raw) {
    QueueTerminalKey(c, NextStdinByte);
    return;
  }
  g_keys.push(c == '\n' ? kReturn : static_cast<uint8_t>(c));
}

}  // namespace

void QueueKey(uint8_t byte) { g_keys.push(byte); }

void QueueTerminalKey(int first, int (*next)(int timeout_ms)) {
  if (first == 0) return;  // Ctrl-@ would start a false extended key
  if (first != kEscape) {
    g_keys.push(KeyOf(first));
    return;
  }
  int c = next(kSequenceWaitMs);
  if (c == '_' || c == 'P' || c == ']') {
    // A terminal's report (a string up to ST or BEL), not a key: dropped.
    for (int length = 0, last = 0; length < 4096; ++length, last = c) {
      c = next(kSequenceWaitMs);
      if (c < 0 || c == '\a' || (last == kEscape && c == '\\')) return;
    }
    return;
  }
  if (c != '[' && c != 'O') {
    g_keys.push(kEscape);  // a lone Escape, or Escape then a key of its own
    if (c >= 0) QueueTerminalKey(c, next);
    return;
  }
  const bool ss3 = c == 'O';
  int number = 0;
  bool first_number = true;
  for (int length = 0; length < 16; ++length) {
    const int b = next(kSequenceWaitMs);
    if (b < 0) return;  // cut off: dropped
    if (b == '[' && length == 0 && !ss3) {  // Linux console F1-F5: ESC [ [ A-E
      const int f = next(kSequenceWaitMs);
      if (f >= 'A' && f <= 'E') QueueExtended(static_cast<uint8_t>(59 + f - 'A'));
      return;
    }
    if (b >= '0' && b <= '9') {
      if (first_number) number = number * 10 + (b - '0');
      continue;
    }
    if (b == ';') {  // modifiers follow; the key is the first number
      first_number = false;
      continue;
    }
    if (b >= 0x40 && b <= 0x7E) {
      QueueExtended(b == '~' ? CodeOfNumber(number) : CodeOfFinal(b));
      return;
    }
  }
}

uint8_t DosReadKey() {
  std::fflush(stdout);
  g_idle = 0;
  for (;;) {
    if (!g_keys.empty()) return g_keys.pop();
    if (!ViewOpen()) {
      const int c = std::getc(stdin);
      if (c == EOF) return kReturn;  // end of input: a scripted run completes
      TakeStdinByte(c);
      continue;
    }
    // A view is open: keys from it or from stdin, whichever comes first;
    // the end of stdin stands for nothing.
    PumpView(true);
    if (!g_keys.empty()) continue;
    if (StdinReady(0)) {
      const int c = std::getc(stdin);
      if (c != EOF) TakeStdinByte(c);
      continue;
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (!StdinEnded()) fds[n++] = {.fd = ::fileno(stdin), .events = POLLIN, .revents = 0};
    if (ViewKeyFd() >= 0) fds[n++] = {.fd = ViewKeyFd(), .events = POLLIN, .revents = 0};
    ::poll(fds, n, 10);
  }
}

bool DosInputWaiting() {
  if (!g_keys.empty()) return true;
  const bool view = ViewOpen();
  if (view) {
    PumpView(true);
    if (!g_keys.empty()) return true;
    if (StdinReady(0)) {
      const int c = std::getc(stdin);
      if (c != EOF) TakeStdinByte(c);
      if (!g_keys.empty()) return true;
    }
  } else {
    Tick();
    if (StdinBuffered() > 0 || StdinEnded()) return true;  // the end of input is RETURN
    if (StdinFdReady(0)) return true;
  }
  // Nothing: a caller polling in a loop is waiting for a person, so after a
  // run of empty answers each one waits a millisecond for input.
  if (++g_idle < kIdleBeforeWait) return false;
  if (view) {
    pollfd fds[2];
    nfds_t n = 0;
    if (!StdinEnded()) fds[n++] = {.fd = ::fileno(stdin), .events = POLLIN, .revents = 0};
    if (ViewKeyFd() >= 0) fds[n++] = {.fd = ViewKeyFd(), .events = POLLIN, .revents = 0};
    ::poll(fds, n, 1);
    return false;
  }
  if (StdinFdReady(1)) {
    g_idle = 0;
    return true;
  }
  return false;
}

void DosWriteString(const char* s) {
  const char* end = std::strchr(s, '$');
  const size_t n = end != nullptr ? static_cast<size_t>(end - s) : std::strlen(s);
  std::fwrite(s, 1, n, stdout);
  std::fflush(stdout);  // written at once, as the function does
  if (Host() != nullptr) Host()->console_written();
}

void SetStdinRaw(bool raw) { g_stdin_raw = raw; }

void ResetConsole() {
  g_stdin_raw = false;
  g_keys = KeyQueue{};
  g_idle = 0;
}

}  // namespace pc
