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
#include "terminput/terminput.h"

namespace pc {
namespace {

constexpr uint8_t kReturn = 13;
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

// What a raw stdin terminal sends, parsed; what its answers are given to.
terminput::Parser g_stdin_parser;
void (*g_answer_sink)(const terminput::Event&) = nullptr;

// Takes a terminal's byte: keys are queued, answers handed on.
void PushTerminalByte(terminput::Parser& parser, int c) {
  terminput::Event e;
  if (parser.Push(static_cast<uint8_t>(c), e)) QueueTerminalEvent(e);
}

// One byte taken from stdin becomes a key.
void TakeStdinByte(int c) {
  if (g_stdin_raw) {
    // The rest of a sequence comes at once: taken while it is pending and
    // bytes follow within kSequenceWaitMs. What is still open then stays
    // pending for the next bytes (an answer split on a slow link), except
    // a lone Escape, which is the Escape key.
    PushTerminalByte(g_stdin_parser, c);
    while (g_stdin_parser.Pending()) {
      const int b = NextStdinByte(kSequenceWaitMs);
      if (b < 0) {
        terminput::Event e;
        if (g_stdin_parser.Silence(kSequenceWaitMs, e)) QueueTerminalEvent(e);
        return;
      }
      PushTerminalByte(g_stdin_parser, b);
    }
    return;
  }
  g_keys.push(c == '\n' ? kReturn : static_cast<uint8_t>(c));
}

}  // namespace

void QueueKey(uint8_t byte) { g_keys.push(byte); }

void QueueTerminalEvent(const terminput::Event& e) {
  const terminput::PcKey k = terminput::KeyOf(e);
  if (k.count == 0) {
    if (e.type != terminput::Event::Type::Key && g_answer_sink != nullptr) g_answer_sink(e);
    return;
  }
  g_keys.push(k.ascii);
  if (k.ascii == 0) g_keys.push(k.scan);
  if (k.count == 2) g_keys.push(k.second);
}

void SetTerminalAnswerSink(void (*sink)(const terminput::Event&)) { g_answer_sink = sink; }

void ContinueTerminalInput(const terminput::Parser& parser) { g_stdin_parser = parser; }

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
  g_stdin_parser.Reset();
  g_keys = KeyQueue{};
  g_idle = 0;
}

}  // namespace pc
