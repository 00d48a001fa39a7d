#pragma once
// The driver's one state record and its table of device operations.
// Everything the entry points, the device routines, the line generator and
// the text writer share lives here; nothing else in the driver is global.
#include <array>
#include <cstddef>
#include <cstdint>

#include "driver/driver.h"

// ---- the table of device operations ---------------------------------------

using DotFn = void (*)();              // Locate, steps, writers, ClearScreen, SetPage
using ColourFn = void (*)(int16_t);    // SetForeground, SetBackground, VideoEnable
using ReadDotFn = uint16_t (*)();      // ReadDot

// Write modes: the index into DeviceOps::Writers that DrvSetWriteMode picks.
enum WriteMode : int16_t {
  kPutDot = 0,
  kPutStyledDot = 1,
  kPutPatternDot = 2,
  kInvertDot = 3,
  kInvertStyledDot = 4,
  kInvertPatternDot = 5,
  kFirstReserved = 6,
#if TERRALOG_BOXMAP_DRIVER
  kWriteModeCount = 7,  // one reserved mode: 6
#else
  kWriteModeCount = 9,  // reserved modes 6, 7, 8
#endif
};

// The dot writers of a device, one per write mode: CurrentDotWriter :=
// Writers[mode]. MakeDotWriters (writers.h) fills them.
using DotWriters = std::array<DotFn, kWriteModeCount>;

// A writer of a run of one-dot lines by position (MakeDotRuns, writers.h),
// one per write mode: draws dots[0], dots[1], ... while each is on the
// screen and a step from the dot before, and returns how many it drew.
using DotRunFn = size_t (*)(const DrvDot* dots, size_t n);
using DotRuns = std::array<DotRunFn, kWriteModeCount>;

// The slots in table order.
struct DeviceOps {
  DotFn Locate;     // DotAddress/DotMask for (CurX, CurY)
  DotFn StepUp;     // CurY + 1, address kept in step
  DotFn StepDown;   // CurY - 1
  DotFn StepLeft;   // CurX - 1
  DotFn StepRight;  // CurX + 1
  DotWriters Writers;  // write the current dot by write mode; never move it
  uint16_t Width;   // screen width in dots
  uint16_t Height;  // screen height in dots
#if TERRALOG_BOXMAP_DRIVER
  uint16_t AspectX;  // shape of a dot, width : height
  uint16_t AspectY;
#endif
  DotFn CurrentDotWriter;   // one of Writers; every source table holds PutDot
  ColourFn SetForeground;   // colour number -> ForeValue (reduces, may set status)
  ColourFn SetBackground;   // colour number -> BackValue
  DotFn ClearScreen;        // whole screen := background
  ColourFn VideoEnable;     // 0 blank, 1 show
  ReadDotFn ReadDot;        // colour number of the current dot
#if !TERRALOG_BOXMAP_DRIVER
  DotFn SetPage;            // BIOS display page 0; the others return at once
#endif
  // Writers[mode] for runs of one-dot lines, each dot located by position
  // (MakeDotRuns); all null for a device that has none.
  DotRuns LocatedRuns;
};

// ---- the driver state -----------------------------------------------------

// Written by the drawing thread on every dot and call. Its own cache lines
// (alignas), so that no state the map pass's workers read shares a line
// with it. One per thread: the threads that replay deferred lines in bands
// of rows (driver/bands.h) each walk with a copy of the drawing thread's.
struct alignas(64) DriverState {
  uint16_t Started;     // 1 while a device is started
  int16_t LastStatus;   // status of the call in progress
  int16_t* StatusRef;   // the status variable of the last DrvStart; null before
  // Set only by a start-up that completed: the table is full and the device
  // programmed. Entry points treat the driver as not started without it.
  bool Ready;

  uint16_t CurX, CurY;      // current dot, y from the bottom
  uint16_t DotAddress;      // offset of the current dot's byte
  uint16_t DotSegment;      // its segment
  uint8_t DotMask;          // bit or bits of the dot in that byte
  // Video + DotAddress, kept by the colour graphics adapter's Locate and
  // steps so that its dot writers reach the byte with one load.
  uint8_t* DotPtr;

  uint16_t VideoSegment;    // CgaDirect and Ids440 video memory
  uint16_t PlaneSegment[3]; // Z100 planes in colour-bit order: bit 0, 1, 2
  // Host pointers to the segments above inside pc::Memory(), kept in step by
  // SetVideoSegment and DrvReset so a dot write is one indexed access.
  uint8_t* Video;
  uint8_t* Plane[3];

  uint16_t ForeValue, BackValue;  // stored dot values, in the device's form
  uint16_t BackgroundFlag;        // bit 0: styled and pattern writers write background
  uint16_t LineStyle;             // consumed from bit 15, rotating left
  uint16_t FillPattern[16];       // row 0 first; row y mod 16, bit 15 - x mod 16

  const uint8_t* font;  // current font, null until DrvUseBuiltinFont

  // True on a thread that replays deferred lines: its dot writes must not
  // run the PC's clock hook, which is the drawing thread's alone.
  bool InBand;

  DeviceOps ops;        // the live table
};

// Constant-initialised, so that every access is a plain thread-local one;
// the drawing thread's is given its after-load values before main runs.
extern thread_local constinit DriverState g_drv;

// Z100 plane segments in colour-bit order (values 1, 2, 4).
inline constexpr uint16_t kZ100PlaneSegment[3] = {0xC000, 0xE000, 0xD000};

// Points the video memory of CgaDirect and Ids440 at `segment`.
void SetVideoSegment(uint16_t segment);

// ---- the frame every entry point shares -----------------------------------

// Opens every entry point but DrvStart and the keyboard ones: false
// (kNotStarted, and the entry point does nothing) when no device is ready to
// use, otherwise LastStatus := kDone and true, and the entry point works.
inline bool DrvBegin() {
  if (!g_drv.Started || !g_drv.Ready) {
    g_drv.LastStatus = kNotStarted;
    return false;
  }
  g_drv.LastStatus = kDone;
  return true;
}

// Closes every entry point: LastStatus to the status variable of the last
// DrvStart, if there is one yet.
inline void DrvEnd() {
  if (g_drv.StatusRef != nullptr) *g_drv.StatusRef = g_drv.LastStatus;
}

// DrvSetWriteMode's work once DrvBegin has let it in.
void DrvApplyWriteMode(int16_t mode, int16_t background_flag);

// The line style bit for the next styled dot: rotates LineStyle left by one.
inline bool NextStyleBit() {
  const uint16_t s = g_drv.LineStyle;
  g_drv.LineStyle = static_cast<uint16_t>((s << 1) | (s >> 15));
  return (s & 0x8000u) != 0;
}

// The fill pattern bit of the current dot (pattern fixed to the screen).
inline bool PatternBit() {
  return ((g_drv.FillPattern[g_drv.CurY & 15u] >> (15u - (g_drv.CurX & 15u))) & 1u) != 0;
}
