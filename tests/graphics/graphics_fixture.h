#pragma once
// Shared set-up for the graphics library tests: a fresh emulated PC, driver
// and library state per test, and the picture read back through the
// device's own Locate and ReadDot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "driver/state.h"
#include "graphics/graphics.h"
#include "pc/pc.h"
#include "tests/common/screen_dots.h"


class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Reset();
    DrvReset();
    GrReset();
  }

  // CgaDirect mode 0, 320 x 200, colour 3 on 0.
  static void StartCga() { GRSTRT(CgaDirect, 0, 0); }

  // Window with one world unit per dot on 320 x 200 (0..319 by 0..199):
  // square dot steps, XTODOT(x) = x.
  static void StartCgaDotWindow() {
    StartCga();
    WINDOW(0.0f, 319.0f, 0.0f, 199.0f);
  }

  // Inverting drawing: SETTOG, or in the BOXMAP set (which has none) the
  // toggle itself.
  static void Inverting() {
#if TERRALOG_BOXMAP_DRIVER
    GRSTATE.TOGGLE = 3;
#else
    SETTOG();
#endif
  }

  // Colour number of dot (x, y); the driver's current dot is kept.
  static uint16_t DotAt(int x, int y) { return ScreenDotAt(x, y); }

  // Every dot that is not 0 (background).
  static Dots LitDots() { return ScreenLitDots(); }

  // Dots relative to a centre.
  static Dots Shifted(const Dots& dots, int cx, int cy) {
    Dots out;
    for (const Dot& d : dots) out.insert({d.first - cx, d.second - cy});
    return out;
  }

  // The whole address space, to compare before and after.
  static std::vector<uint8_t> Memory() {
    return std::vector<uint8_t>(pc::Memory(), pc::Memory() + pc::kMemSize);
  }

  // Field by field (the record has padding).
  static bool SameState(const GrState& a, const GrState& b) {
    const REAL GrState::*reals[] = {
        &GrState::WXMIN,  &GrState::WXMAX,   &GrState::WXSPAN,  &GrState::XSCALE,
        &GrState::WYMIN,  &GrState::WYMAX,   &GrState::WYSPAN,  &GrState::YSCALE,
        &GrState::NXMIN,  &GrState::NXMAX,   &GrState::NXSPAN,  &GrState::NYMIN,
        &GrState::NYMAX,  &GrState::NYSPAN,  &GrState::VXMIN,   &GrState::VXMAX,
        &GrState::VXSPAN, &GrState::VYMIN,   &GrState::VYMAX,   &GrState::VYSPAN,
        &GrState::XDOTOFF, &GrState::XDOTEND, &GrState::YDOTOFF, &GrState::YDOTEND,
        &GrState::CPX,    &GrState::CPY};
    for (auto f : reals)
      if (std::memcmp(&(a.*f), &(b.*f), sizeof(REAL)) != 0) return false;
    const int16_t GrState::*words[] = {&GrState::VLEFTDOT, &GrState::VRIGHTDOT,
                                       &GrState::VBOTTOMDOT, &GrState::VTOPDOT,
                                       &GrState::MAXXDOT, &GrState::MAXYDOT,
                                       &GrState::GRSTATUS, &GrState::DEVTYPE,
                                       &GrState::TOGGLE};
    for (auto f : words)
      if (a.*f != b.*f) return false;
    return a.RELVEC == b.RELVEC && a.CLIPON == b.CLIPON;
  }

  static Dot Pen() {
    int16_t x = 0, y = 0;
    DrvWhere(x, y);
    return {x, y};
  }
};
