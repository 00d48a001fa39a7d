#pragma once
// The driver's status codes: every entry point but the keyboard ones leaves
// one of these in the status variable handed to the last DrvStart. Colours
// and coordinates out of range are reduced or clamped and the work is still
// done; bad start, close and mode arguments end the call early. Codes 9,
// 11, 31, 33 and 35 to 37 are not used; 59 has two meanings.
#include <cstdint>

enum DrvStatus : int16_t {
  kDone = 0,  // the call did its work

  // DrvStart, any device.
  kBadDeviceType = 1,  // device type not -1 to 2; Started is not changed

  // DrvStart, CgaDirect.
  kCgaBadMode = 2,         // mode not 0 or 1
  kCgaBadForeground = 3,   // mode 0: foreground colour 4 or more
  kCgaBadBackground = 4,   // mode 0: background colour 4 or more
  kCgaBadBorder = 5,       // mode 0: adapter background and border colour 16 or more
  kCgaBadPalette = 6,      // mode 0: palette 2 or more
  kCgaBadInterlace = 7,    // mode 0: interlace 2 or more
  kCgaSameColours = 8,     // mode 0: background colour equals foreground colour
  kCga1BadForeground = 38,  // mode 1: adapter foreground colour 0 or 16 or more
  kCga1BadInterlace = 39,   // mode 1: interlace 2 or more

  // DrvStart, Z100.
  kZ100BadMode = 47,        // mode not 0 or 1
  kZ100BadForeground = 48,  // foreground colour 8 or more
  kZ100BadBackground = 49,  // background colour 8 or more
  kZ100SameColours = 50,    // background colour equals foreground colour
  kZ100BadInterlace = 51,   // mode 0: interlace 2 or more

  // DrvStart, Ids440.
  kIds440BadMode = 52,        // mode not 0
  kIds440BadForeground = 53,  // foreground colour 4 or more
  kIds440BadBackground = 54,  // background colour 4 or more
  kIds440BadBorder = 55,      // adapter background and border colour 16 or more
  kIds440BadPalette = 56,     // palette 2 or more
  kIds440SameColours = 57,    // background colour equals foreground colour

  // DrvStart, BiosVideo.
  kBiosSameColours = 60,  // background colour equals foreground colour

  // Colours reduced by the device's SetForeground or SetBackground.
  kFourColourReduced = 10,       // CgaDirect mode 0, Ids440: colour 4 or more, taken modulo 4
  kTwoColourBackground = 58,     // CgaDirect mode 1 background: 2 or more, taken modulo 2
  kTwoColourForeground = 59,     // CgaDirect mode 1 foreground: 2 or more, taken modulo 2
  kZ100ForegroundReduced = 40,   // colour 8 or more, taken modulo 8
  kZ100BackgroundReduced = 41,   // colour 8 or more, taken modulo 8

  // Dots and lines: a coordinate outside the screen, clamped to its edge
  // and the work done there; the y code when both were.
  kPlotXClamped = 12,  // DrvPlot
  kPlotYClamped = 13,
  kMoveXClamped = 14,  // DrvMoveTo
  kMoveYClamped = 15,
  kLineXClamped = 16,  // DrvLineTo, the target
  kLineYClamped = 17,

  kNotStarted = 18,  // no device ready to use: the entry point did nothing

  // DrvSetWriteMode; DrvPickLineStyle.
  kBadWriteMode = 19,        // write mode past the last one; the writer is kept
  kBadBackgroundFlag = 20,   // background flag 2 or more; stored all the same
  kBadLineStyleNumber = 59,  // BOXMAP edition: built-in style 18 or more; the style is kept

  // DrvClose, CgaDirect and Ids440, checked in this order before the
  // hardware is touched (the interlace word last, after the text is laid).
  kCloseBadForeground = 21,   // text foreground colour 16 or more
  kCloseBadBackground = 22,   // text background colour 16 or more
  kCloseSameColours = 28,     // text background equals text foreground
  kCloseBadBorder = 23,       // border colour 16 or more
  kCloseBadIntensity = 24,    // border intensity 2 or more
  kCloseBadColumns = 25,      // column flag 2 or more
  kCloseBadBurst = 26,        // colour burst flag 2 or more
  kCloseBadInterlace = 27,    // interlace 2 or more; the display is left blanked

  // DrvClose, Z100: the colour codes fall back to white on black and the
  // close goes on.
  kZ100CloseSameColours = 43,     // text colours equal
  kZ100CloseBadForeground = 44,   // text foreground 8 or more
  kZ100CloseBadBackground = 45,   // text background 8 or more
  kZ100CloseBadInterlace = 46,    // interlace 2 or more

  // DrvClose, any device.
  kCloseBadDeviceType = 42,  // device type not -1 to 2; the device stays started

  // DrvText.
  kTextBadSize = 29,    // size below 1 or above the largest; nothing drawn
  kTextBadAngle = 30,   // angle not 0, 90, 180 or 270; nothing drawn
  kTextNoFont = 32,     // no current font; nothing drawn
  kTextOffScreen = 34,  // a step would leave the screen; the dots so far stay
};
