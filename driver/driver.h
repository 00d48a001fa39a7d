#pragma once
// Entry points of the display driver. Two editions are built from one
// source: the ORBVIEW driver and, with TERRALOG_BOXMAP_DRIVER=1, the BOXMAP
// driver. Every entry point but the keyboard ones writes its result to the
// status variable handed to the last DrvStart. Words are 16-bit; the driver
// compares sizes and parameters as unsigned numbers. Dot coordinates are
// signed: one below 0 is clamped to 0, one not below the screen's width or
// height to the last column or row.
#include <cstddef>
#include <cstdint>

#include "driver/status.h"

#ifndef TERRALOG_BOXMAP_DRIVER
#define TERRALOG_BOXMAP_DRIVER 0
#endif

// Device codes, the first argument of DrvStart and DrvClose.
enum DeviceType : int16_t {
  BiosVideo = -1,
  CgaDirect = 0,
  Z100 = 1,
  Ids440 = 2,
};

// Start and close parameter blocks: arrays of words owned by the caller.
using StartParams = int16_t;  // DrvStart reads params[0..5] as the device needs
using CloseParams = int16_t;  // DrvClose reads params[0..6] as the device needs

// Selects and programs a device and clears its screen; records `status` as
// the variable every later call writes its result to.
void DrvStart(int16_t type, int16_t mode, const StartParams* params, int16_t& status);
// Returns the display to text.
void DrvClose(int16_t type, const CloseParams* params);
// Largest dot column and row.
void DrvExtent(int16_t& column, int16_t& row);
void DrvSetColor(int16_t colour);
void DrvSetBackground(int16_t colour);
#if TERRALOG_BOXMAP_DRIVER
// Shape of a dot, width : height.
void DrvAspect(int16_t& x, int16_t& y);
#endif

// Dots and lines: y counts from the bottom row.
void DrvPlot(int16_t x, int16_t y);    // clamp, move there, write one dot
void DrvMoveTo(int16_t x, int16_t y);  // clamp, move there, write nothing
void DrvLineTo(int16_t x, int16_t y);  // clamp the target, line from the current dot
void DrvWhere(int16_t& x, int16_t& y);
// Runs of lines in one call, for callers that draw many short lines: the
// same state, status, dots and clock hook calls as the single calls, in
// order, at a fraction of their cost a line.
struct DrvDot {
  int16_t x, y;
};
struct DrvSegment {
  DrvDot from, to;
};
// DrvLineTo(dots[i].x, dots[i].y) for i = 0 .. n - 1.
void DrvLinesTo(const DrvDot* dots, size_t n);
// DrvPlot(s.from.x, s.from.y) and DrvLineTo(s.to.x, s.to.y) for each
// segment s of segs[0 .. n - 1] in turn.
void DrvPlotLinesTo(const DrvSegment* segs, size_t n);
void DrvSetWriteMode(int16_t mode, int16_t background_flag);
// DrvSetWriteMode(dot_mode, 0), DrvPlot(x, y), DrvSetWriteMode(line_mode, 0)
// in one call, with the state, status and dots the three leave.
void DrvPlotBetweenModes(int16_t dot_mode, int16_t x, int16_t y, int16_t line_mode);
void DrvSetLineStyle(uint16_t style, uint16_t& old_style);
void DrvSetFillPattern(const uint16_t* pattern);  // 16 words, row 0 first
#if TERRALOG_BOXMAP_DRIVER
void DrvPickLineStyle(int16_t number);  // built-in styles 0..17
#endif

// Text with the built-in font.
void DrvUseBuiltinFont();
// count > 0: that many characters; count 0: up to a zero byte.
void DrvText(int16_t size, int16_t angle, int16_t count, const char* chars);

// Keyboard, through the console; these work whether or not a device is
// started. Extended keys come as 256 + their second code.
void DrvKeyWaiting(int16_t& flag);
void DrvReadKey(int16_t& key);

// Puts the driver back to its state after load (for tests).
void DrvReset();
