// The terminal input parser from tables of bytes: which keys a person's
// typing gives, which answers are learned, and that no answer, however
// long, split or broken, ever becomes a key.
#include "terminput/terminput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using terminput::Event;
using terminput::Parser;
using terminput::Report;

// The PC keys `in` gives, as text: a plain key as itself (control
// characters as ^X), an extended one as <code>; the answers learned go to
// `report`. Each chunk of `chunks` is fed after `silence_ms` of silence.
std::string Keys(const std::vector<std::string>& chunks, Report& report, int silence_ms = 0,
                 bool awaiting = false) {
  Parser p;
  p.AwaitAnswers(awaiting);
  std::string keys;
  auto take = [&](const Event& e) {
    if (terminput::Learn(e, report)) return;
    const terminput::PcKey k = terminput::KeyOf(e);
    auto put = [&](uint8_t ascii, uint8_t scan) {
      if (ascii == 0) {
        keys += '<';
        keys += std::to_string(scan);
        keys += '>';
      } else if (ascii < 0x20) {
        keys += '^';
        keys += static_cast<char>(ascii + '@');
      } else {
        keys += static_cast<char>(ascii);
      }
    };
    if (k.count >= 1) put(k.ascii, k.scan);
    if (k.count == 2) put(k.second, 0);
  };
  Event e;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0 && p.Silence(silence_ms, e)) take(e);
    for (const char c : chunks[i])
      if (p.Push(static_cast<uint8_t>(c), e)) take(e);
  }
  if (p.Silence(terminput::kStringSilenceMs, e)) take(e);
  return keys;
}

std::string Keys(const std::string& in) {
  Report r;
  return Keys(std::vector<std::string>{in}, r);
}

TEST(TerminalInput, KeysFromTable) {
  struct Case {
    const char* in;
    const char* keys;
  } cases[] = {
      {"ab\n\x7f", "ab^M^H"},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "<72><80><77><75>"},
      {"\x1bOP\x1bOS\x1bOH", "<59><62><71>"},
      {"\x1b[1;5A", "<72>"},            // modifiers: the key is the first number
      {"\x1b[3~\x1b[24~\x1b[5;2~", "<83><134><73>"},
      {"\x1b[[A\x1b[[E", "<59><63>"},  // the Linux console's F1 and F5
      {"\x1bx", "^[x"},                 // Alt-x: Escape, then x
      {"\x1b\x1b[A", "^[<72>"},
      {"\x1b[99999999999~", ""},        // saturates, no key has that number
      {"\x1b[99999999999A", "<72>"},
      {"\x1b[200~x", "x"},              // bracketed paste start: no key
      {"\x1b[Za", "a"},                 // a sequence no key sends is dropped
      {"q\x1b[", "q"},                  // cut off at the end: nothing typed
      {"\x1b\\z", "z"},                 // a stray string terminator
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.in), c.keys) << "input: " << testing::PrintToString(c.in);
  EXPECT_EQ(Keys(std::string("\0q", 2)), "q");
}

TEST(TerminalInput, LoneEscapeNeedsSilence) {
  Report r;
  // Split right after the Escape: a short pause keeps the sequence whole,
  // a pause long enough makes it the Escape key.
  EXPECT_EQ(Keys({"\x1b", "[A"}, r, terminput::kEscapeSilenceMs - 1), "<72>");
  EXPECT_EQ(Keys({"\x1b", "[A"}, r, terminput::kEscapeSilenceMs), "^[[A");
  EXPECT_EQ(Keys({"\x1b"}, r), "^[");
  // While answers are awaited, the Escape key takes a longer silence.
  EXPECT_EQ(Keys({"\x1b", "[?4c"}, r, terminput::kStringSilenceMs - 1, true), "");
  EXPECT_EQ(Keys({"\x1b", "x"}, r, terminput::kStringSilenceMs, true), "^[x");
}

// Answers of every kind, whole, split anywhere, late or with garbage
// around them, while they are awaited: the keys typed around them come
// through and nothing of the answer does.
TEST(TerminalInput, AnswersAreNeverKeys) {
  const std::string xterm_attributes = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
  const std::string answers[] = {
      xterm_attributes,
      "\x1b_Gi=31;OK\x1b\\",
      "\x1b_Gi=31;ENOTSUPPORTED:\x1b\\",
      "\x1b[6;20;10t",
      "\x1b[4;700;1400t",
      "\x1b[?2;0;1000;800S",
      "\x1b[?2026;2$y",
      "\x1bP>|xterm(390)\x1b\\",
      "\x1b]11;rgb:0000/0000/0000\a",
      "\x1b]11;rgb:0000/0000/0000\x1b\\",
      "\x1bP" + std::string(100000, '7') + "\x1b\\",      // far longer than kept
      "\x1b[" + std::string(5000, ';') + "1c",            // far more parameters
      "\x1b[?" + std::string(300, '9') + "c",
      "\x1b[?1;2\x18",                                    // cancelled
      "\x1b[?1;2\x1b[?4c",                                // cut off by the next
  };
  for (const std::string& a : answers) {
    const std::string in = "k" + a + "m";
    for (size_t split = 0; split <= in.size(); split += in.size() < 64 ? 1 : 997) {
      for (const int silence : {0, 500}) {
        Report r;
        EXPECT_EQ(Keys({in.substr(0, split), in.substr(split)}, r, silence, true), "km")
            << testing::PrintToString(a) << " split at " << split << " after " << silence << " ms";
      }
    }
  }
}

TEST(TerminalInput, AnswersTell) {
  Report r;
  EXPECT_EQ(Keys({"\x1b[?63;1;2;4;6;9;15;16;22;28c", "\x1b[6;20;10t\x1b[4;700;1400t", "\x1b[?2;0;1000;800S",
                  "\x1b[?2026;2$y", "\x1b_Gi=31;OK\x1b\\", "\x1bP>|xterm(390)\x1b\\"},
                 r, 200),
            "");
  EXPECT_TRUE(r.attributes);
  EXPECT_TRUE(r.sixels);
  EXPECT_TRUE(r.kitty);
  EXPECT_EQ(r.cell_width, 10);
  EXPECT_EQ(r.cell_height, 20);
  EXPECT_EQ(r.area_width, 1400);
  EXPECT_EQ(r.area_height, 700);
  EXPECT_TRUE(r.sixel_limit_known);
  EXPECT_EQ(r.sixel_width, 1000);
  EXPECT_EQ(r.sixel_height, 800);
  EXPECT_TRUE(r.sync_known);
  EXPECT_TRUE(r.sync);
  EXPECT_STREQ(r.version, "xterm(390)");

  Report plain;
  Keys({"\x1b[?62;1;6c\x1b[?2026;0$y\x1b_Gi=31;ENOENT\x1b\\\x1b[?2;3;0S"}, plain);
  EXPECT_TRUE(plain.attributes);
  EXPECT_FALSE(plain.sixels);
  EXPECT_FALSE(plain.kitty);
  EXPECT_TRUE(plain.kitty_refused);
  EXPECT_FALSE(plain.sync);
  EXPECT_FALSE(plain.sixel_limit_known);

  // Numbers past any screen saturate rather than wrap.
  Report huge;
  Keys({"\x1b[6;99999999999;16t"}, huge);
  EXPECT_EQ(huge.cell_height, terminput::kParamMax);
  EXPECT_EQ(huge.cell_width, 16);
}

// An open string is given up after a long silence, so a terminal that
// never ends one cannot swallow the keys for good.
TEST(TerminalInput, OpenStringGivenUp) {
  Report r;
  EXPECT_EQ(Keys({"\x1b_Gi=31;O", "xy"}, r, terminput::kStringSilenceMs), "xy");
  EXPECT_EQ(Keys({"\x1b_Gi=31;O", "K\x1b\\xy"}, r, terminput::kStringSilenceMs - 1), "xy");
  EXPECT_TRUE(r.kitty);
}

}  // namespace
