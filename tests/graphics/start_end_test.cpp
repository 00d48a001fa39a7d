// Starts (GRINIT, GRSTRT, GOPEN), ends (GRDONE, GRSTOP, GCLOSE) and the
// defaults every start leaves.
#include "graphics/tables.h"
#include "graphics_fixture.h"

namespace {

// The state every start leaves, whatever the display.
void ExpectDefaults(const char* what) {
  const GrState& g = GRSTATE;
  EXPECT_EQ(XTODOT(0.0f), 0) << what;
  EXPECT_EQ(XTODOT(3999.0f), g.MAXXDOT) << what;
  EXPECT_EQ(YTODOT(0.0f), 0) << what;
  EXPECT_EQ(YTODOT(2999.0f), g.MAXYDOT) << what;
  EXPECT_EQ(g.CPX, 0.0f) << what;
  EXPECT_EQ(g.CPY, 0.0f) << what;
  EXPECT_TRUE(g.CLIPON) << what;
  EXPECT_FALSE(g.RELVEC) << what;
  EXPECT_EQ(g.TOGGLE, 0) << what;
  EXPECT_EQ(g.WXMAX, 3999.0f) << what;
  EXPECT_EQ(g.VYMAX, 2999.0f) << what;
  EXPECT_EQ(g.NXSPAN, 3999.0f) << what;
  EXPECT_EQ(g.GRSTATUS, 0) << what;  // the start's last call: the pen move
}

struct GrstrtCase {
  int16_t type, mode, value;
  int16_t status;  // GRSTATUS after the call
};

TEST_F(GraphicsTest, GrstrtRejectsBadTypeOrModeAndChangesNothingElse) {
  const GrstrtCase cases[] = {
      {3, 0, 0, 1}, {-1, 16, 0, 1}, {0, 2, 0, 2}, {1, 2, 0, 47}, {2, 1, 0, 52},
  };
  for (const GrstrtCase& c : cases) {
    GrReset();
    DrvReset();
    pc::Reset();
    GRSTATE.GRSTATUS = -5;
    const GrState before = GRSTATE;
    GRSTRT(c.type, c.mode, c.value);
    EXPECT_EQ(GRSTATE.GRSTATUS, c.status) << c.type << "," << c.mode;
    GRSTATE.GRSTATUS = -5;
    EXPECT_TRUE(SameState(GRSTATE, before)) << c.type << "," << c.mode;
    EXPECT_EQ(g_drv.Started, 0) << "no driver call for " << c.type << "," << c.mode;
  }
}

struct DeviceStart {
  int16_t type, mode;
  int16_t maxx, maxy;
};

TEST_F(GraphicsTest, GrstrtStartsEveryDeviceWithDefaults) {
  const DeviceStart starts[] = {
      {CgaDirect, 0, 319, 199}, {CgaDirect, 1, 639, 199}, {Z100, 0, 639, 239},
      {Z100, 1, 639, 479},      {Ids440, 0, 639, 399},
  };
  for (const DeviceStart& s : starts) {
    GrReset();
    GRSTRT(s.type, s.mode, 0);
    EXPECT_EQ(GRSTATE.DEVTYPE, s.type);
    EXPECT_EQ(GRSTATE.MAXXDOT, s.maxx);
    EXPECT_EQ(GRSTATE.MAXYDOT, s.maxy);
    ExpectDefaults("GRSTRT");
    EXPECT_EQ(Pen(), Dot(0, 0));
  }
}

TEST_F(GraphicsTest, GrstrtValueWordStaysInItsBlock) {
  GRSTRT(CgaDirect, 0, 1);  // 3, 0, 0, 0, 1: interlace on
  EXPECT_EQ(pc::CrtcRegister(pc::Crtc::Cga, 8), 0x01);
  const int16_t cga0[5] = {3, 0, 0, 0, 1};
  EXPECT_TRUE(std::equal(cga0, cga0 + 5, grstrt_block_type0_mode0));

  GRSTRT(CgaDirect, 1, 9);  // 7, 9, 0, 0, 0: interlace 9 is refused by the driver
  const int16_t cga1[5] = {7, 9, 0, 0, 0};
  EXPECT_TRUE(std::equal(cga1, cga1 + 5, grstrt_block_type0_mode1));
  EXPECT_EQ(GRSTATE.GRSTATUS, 18);  // the failed start leaves the pen move undone

  GRSTRT(Z100, 0, 1);  // 7, 0, 1, 0, 0
  EXPECT_EQ(pc::CrtcRegister(pc::Crtc::Z100, 8), 1);
  // Mode 1 passes the type 1 block as it is; its value is ignored.
  GRSTRT(Z100, 1, 5);
  const int16_t z100[5] = {7, 0, 1, 0, 0};
  EXPECT_TRUE(std::equal(z100, z100 + 5, grstrt_block_type1));
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);

  GRSTRT(Ids440, 0, 9);  // value ignored: 3, 0, 0, 0, 0
  const int16_t ids[5] = {3, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(ids, ids + 5, grstrt_block_type2));
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
}

TEST_F(GraphicsTest, GrinitRunsDefaultsWhateverTheDriverReports) {
  const int16_t good[] = {3, 0, 0, 1, 0};
  GRINIT(CgaDirect, 0, good);
  ExpectDefaults("GRINIT");

  GrReset();
  const int16_t same_colours[] = {2, 2, 0, 0, 0};  // the driver refuses (8)
  GRINIT(CgaDirect, 0, same_colours);
  EXPECT_EQ(GRSTATE.DEVTYPE, CgaDirect);
  EXPECT_EQ(GRSTATE.WXMAX, 3999.0f);
  EXPECT_TRUE(GRSTATE.CLIPON);
  EXPECT_EQ(GRSTATE.GRSTATUS, 18);

  GrReset();
  GRINIT(7, 0, good);  // not a device type: the driver keeps its failed start
  EXPECT_EQ(GRSTATE.DEVTYPE, 7);
  EXPECT_EQ(GRSTATE.GRSTATUS, 18);
  GRSTOP();  // the driver refuses the type and stays started
  EXPECT_EQ(GRSTATE.GRSTATUS, 42);
}

// Closing the colour graphics adapter's text display: 80 columns (word 4
// = 1) or 40.
void ExpectCgaTextColumns(int columns) {
  EXPECT_EQ(pc::CrtcRegister(pc::Crtc::Cga, 1), columns == 80 ? 0x50 : 0x28);
  EXPECT_EQ(pc::In(pc::kModeControl), columns == 80 ? 0x29 : 0x28);
}

TEST_F(GraphicsTest, GrstopChoosesItsBlockByDeviceType) {
  GRSTRT(CgaDirect, 0, 0);
  GRSTOP();  // block A: 80 columns
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
  ExpectCgaTextColumns(80);
  EXPECT_EQ(g_drv.Started, 0);

  GRSTRT(Ids440, 0, 0);
  GRSTOP();
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
  ExpectCgaTextColumns(80);

  GRSTRT(Z100, 0, 0);
  GRSTOP();  // block B: 7, 0, 0, ...: a good Z-100 close
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
  EXPECT_EQ(g_drv.Started, 0);

  // After an end the driver answers 18 and GRSTATE stays as it was.
  const GrState before = GRSTATE;
  GRSTOP();
  EXPECT_EQ(GRSTATE.GRSTATUS, 18);
  GRSTATE.GRSTATUS = before.GRSTATUS;
  EXPECT_TRUE(SameState(GRSTATE, before));
}

TEST_F(GraphicsTest, GrdoneClosesWithTheCallersBlock) {
  GRSTRT(CgaDirect, 0, 0);
  const int16_t forty[7] = {7, 0, 0, 0, 0, 0, 0};
  GRDONE(forty);
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
  ExpectCgaTextColumns(40);
}

#if !TERRALOG_BOXMAP_DRIVER

struct Preset {
  int16_t adapter, variant;
  int16_t type, maxx, maxy;
};

TEST_F(GraphicsTest, GopenPresets) {
  const Preset presets[] = {
      {0, 0, BiosVideo, 319, 199}, {0, 1, CgaDirect, 319, 199}, {1, 0, BiosVideo, 639, 349},
      {1, 1, BiosVideo, 639, 349}, {2, 0, Z100, 639, 239},      {2, 1, Z100, 639, 239},
  };
  for (const Preset& p : presets) {
    pc::Reset();
    DrvReset();
    GrReset();
    GOPEN(p.adapter, p.variant);
    EXPECT_EQ(GRSTATE.DEVTYPE, p.type) << p.adapter << "," << p.variant;
    EXPECT_EQ(GRSTATE.MAXXDOT, p.maxx);
    EXPECT_EQ(GRSTATE.MAXYDOT, p.maxy);
    ExpectDefaults("GOPEN");
    GCLOSE();
    EXPECT_EQ(GRSTATE.GRSTATUS, 0) << p.adapter << "," << p.variant;
    EXPECT_EQ(g_drv.Started, 0);
  }
}

TEST_F(GraphicsTest, GopenBiosPresetsSetTheirModes) {
  GOPEN(0, 0);
  EXPECT_EQ(pc::BiosMode(), 4);
  GCLOSE();
  EXPECT_EQ(pc::BiosMode(), 3);  // close block word 0
  GOPEN(1, 1);
  EXPECT_EQ(pc::BiosMode(), 16);
  GCLOSE();
  EXPECT_EQ(pc::BiosMode(), 3);
}

TEST_F(GraphicsTest, GopenDirectCgaUsesPaletteOneAndClosesToEightyColumns) {
  GOPEN(0, 1);  // 3, 0, 0, 1, 0
  EXPECT_EQ(pc::In(pc::kColourSelect), 32);  // word 2 + 32 * palette
  GCLOSE();     // 7, 0, 0, 0, 1, 0, 0
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
  ExpectCgaTextColumns(80);
}

TEST_F(GraphicsTest, GopenIgnoresOutOfRangeSelection) {
  for (auto [adapter, variant] : {std::pair<int16_t, int16_t>{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
    GRSTATE.GRSTATUS = -5;
    GOPEN(adapter, variant);
    EXPECT_EQ(GRSTATE.GRSTATUS, -5);
    EXPECT_EQ(g_drv.Started, 0);
    EXPECT_EQ(GRSTATE.MAXXDOT, 0);
  }
  // The remembered selection is the last accepted one.
  GOPEN(0, 1);
  GOPEN(3, 0);
  GOPEN(0, 2);
  GCLOSE();
  ExpectCgaTextColumns(80);
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
}

TEST_F(GraphicsTest, GcloseWithoutGopenUsesTheFirstPreset) {
  GRSTRT(CgaDirect, 0, 0);
  const int16_t forty[7] = {7, 0, 0, 0, 0, 0, 0};
  GRDONE(forty);
  ExpectCgaTextColumns(40);
  GRSTRT(CgaDirect, 0, 0);
  GCLOSE();  // row 0: 3, 0, ...: a CgaDirect close with text colours 3 on 0
  EXPECT_EQ(GRSTATE.GRSTATUS, 0);
  ExpectCgaTextColumns(40);
  EXPECT_EQ(pc::Peek(0xB800, 1), 0x03);  // attribute 3 + 16 * 0
}

TEST_F(GraphicsTest, XydotAfterStartGivesTheOrigin) {
  GRSTRT(CgaDirect, 0, 0);
  REAL x = -1, y = -1;
  XYDOT(x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
}

#endif

}  // namespace
