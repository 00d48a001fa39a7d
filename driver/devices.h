#pragma once
// The device routines DrvStart and DrvClose reach: one source table per
// device and mode, and each device's start work and close routine.
#include <cstddef>

#include "driver/state.h"

extern const DeviceOps kBiosVideoOps;
extern const DeviceOps kCgaMode0Ops;
extern const DeviceOps kCgaMode1Ops;
extern const DeviceOps kZ100Ops;
extern const DeviceOps kIds440Ops;

// The device's part of DrvStart, run once the device type is known to be
// good and Started is set: checks `params` in order, fills the live table,
// programs the device and clears its screen; a failed check sets LastStatus
// and returns at once, leaving the table as far as it was filled.
void BiosVideoStart(int16_t mode, const StartParams* params);
void CgaStart(int16_t mode, const StartParams* params);
void Z100Start(int16_t mode, const StartParams* params);
void Ids440Start(int16_t mode, const StartParams* params);

// Close routines: return the display to text; the result is the status.
DrvStatus BiosVideoClose(const CloseParams* params);
DrvStatus CgaClose(const CloseParams* params);
DrvStatus Z100Close(const CloseParams* params);
DrvStatus Ids440Close(const CloseParams* params);

// Parameter word i, taken as the unsigned number every check compares.
inline uint16_t Word(const int16_t* params, int i) { return static_cast<uint16_t>(params[i]); }

// ---- checks of start and close words --------------------------------------

// What a start does with a word once it has passed its check.
enum WordUse : uint8_t {
  kCheckOnly,
  kSetForeground,  // the device's SetForeground(word)
  kSetBackground,  // the device's SetBackground(word)
};

// One check of a parameter word: good when it lies from `low` to `high`
// and, with `not_word0`, differs from word 0.
struct WordCheck {
  int word;
  uint16_t low, high;
  bool not_word0;
  DrvStatus status;  // the result when the word is bad
  WordUse use;
};

constexpr WordCheck InRange(int word, uint16_t low, uint16_t high, DrvStatus status,
                            WordUse use = kCheckOnly) {
  return {word, low, high, false, status, use};
}
constexpr WordCheck NotWord0(int word, DrvStatus status, WordUse use = kCheckOnly) {
  return {word, 0, 0xFFFF, true, status, use};
}
constexpr WordCheck AnyValue(int word, WordUse use) { return {word, 0, 0xFFFF, false, kDone, use}; }

// Runs `checks` in order, using each word that passes as its check says; the
// status of the first word that fails (nothing after it is looked at), or
// kDone.
template <size_t N>
DrvStatus CheckWords(const int16_t* params, const WordCheck (&checks)[N]) {
  for (const WordCheck& c : checks) {
    const uint16_t w = Word(params, c.word);
    if (w < c.low || w > c.high || (c.not_word0 && w == Word(params, 0))) return c.status;
    if (c.use == kSetForeground) g_drv.ops.SetForeground(params[c.word]);
    if (c.use == kSetBackground) g_drv.ops.SetBackground(params[c.word]);
  }
  return kDone;
}

// CheckWords for a start: false, with LastStatus set, at the first bad word.
template <size_t N>
bool StartWordsPass(const StartParams* params, const WordCheck (&checks)[N]) {
  const DrvStatus status = CheckWords(params, checks);
  if (status != kDone) g_drv.LastStatus = status;
  return status == kDone;
}
