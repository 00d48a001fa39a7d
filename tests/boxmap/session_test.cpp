// BOXMAP's graphics session in process: each display choice starts its
// device, the set-up and the frame leave no driver complaint, and the end
// puts the display back into text the way the choice asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "boxmap/boxmap.h"
#include "graphics/graphics.h"
#include "graphics/grstate.h"
#include "pc/pc.h"
#include "tests/common/map_pass_check.h"
#include "tests/common/run_program.h"

namespace {

struct Session {
  int choice;
  int width, height;      // the picture while in graphics
  int bios_mode_during;   // the BIOS mode while in graphics
  bool text_after;        // the monitor shows a text screen after the end
  const char* console;    // what the end writes to the console
};

const Session kSessions[] = {
    {-5, 320, 200, 3, true, ""},   // 1 or less: the colour graphics adapter
    {0, 320, 200, 3, true, ""},
    {1, 320, 200, 3, true, ""},
    {2, 640, 350, 16, true, ""},   // back to BIOS mode 3, the first word of the close block
    {3, 640, 240, 3, false, "\x1bz\x1bm70\x1b" "E"},  // the Z-100 console reset, white on black
    {4, 640, 480, 3, false, "\x1bz\x1bm70\x1b" "E"},
    {5, 640, 400, 3, true, ""},
};

TEST(BoxmapSession, EachChoiceStartsAndEndsItsDisplay) {
  const BoxLimits box{600, -720, 1260, -1200};
  for (const Session& s : kSessions) {
    SCOPED_TRACE(s.choice);
    pc::Reset();
    GrReset();
    BoxmapReset();
    testing::internal::CaptureStdout();
    BoxmapStartGraphics(static_cast<int16_t>(s.choice));
    testing::internal::GetCapturedStdout();
    pc::Picture picture;
    pc::MonitorPicture(picture);
    EXPECT_TRUE(picture.graphics);
    EXPECT_EQ(picture.width, s.width);
    EXPECT_EQ(picture.height, s.height);
    EXPECT_EQ(pc::BiosMode(), s.bios_mode_during);

    BoxmapSetUp(box);
    BoxmapDrawFrame(box);
    EXPECT_EQ(GRSTATE.GRSTATUS, 0);

    testing::internal::CaptureStdout();
    BoxmapEndGraphics(static_cast<int16_t>(s.choice));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), s.console);
    EXPECT_EQ(GRSTATE.GRSTATUS, 0);
    EXPECT_EQ(pc::BiosMode(), 3);
    pc::MonitorPicture(picture);
    EXPECT_EQ(picture.graphics, !s.text_after);
    EXPECT_FALSE(pc::InGraphics());
  }
}

// The record loop as the plain procedures make it: DRAW or PLOT for every
// record, from the record before.
void DrawEveryRecord(const std::vector<MapRecord>& records, MapRecord& previous) {
  for (const MapRecord& r : records) {
    const bool joins = r.code <= 5 && std::abs(int{r.lon} - int{previous.lon}) <= kDateLineStep;
    if (joins) {
      DRAW(static_cast<REAL>(r.lon), static_cast<REAL>(r.lat));
    } else {
      PLOT(static_cast<REAL>(r.lon), static_cast<REAL>(r.lat));
    }
    previous = r;
  }
}

// The record loop leaves the picture and state of a DRAW or PLOT per
// record, on any number of threads, the box whole or clipped (lines cut at
// its edges, dots outside left out), blocks ending inside lines; a second
// pass over a small file shows that the record before carries over alike.
TEST(BoxmapSession, SameDotsAndEndStateOnEveryThreadCount) {
  testing_support::TempDir dir;
  // The big file starts outside the clipped boxes and ends on two points
  // of one dot near the date line; the small one starts across it, so its
  // first point is a single dot.
  std::vector<MapRecord> lines = testing_support::WanderingLines(40001, 20, 99);
  lines.insert(lines.begin(), {MapRecord{1001, 5300, 10700}, MapRecord{1, 5300, 10690}});
  lines.push_back({1, 0, 10700});
  lines.push_back({1, 1, 10701});
  dir.Write("lines.tlg", testing_support::Records(lines));
  dir.Write("next.tlg", testing_support::Records({{1, 100, -10000}, {1, 900, -9000}}));
  const BoxLimits boxes[] = {{5400, -5400, 10800, -10800}, {3000, 1800, 1800, 0},
                             {600, -600, -10200, 10200}};
  for (int choice : {1, 2}) {
    for (const BoxLimits& box : boxes) {
      SCOPED_TRACE(testing::Message() << "display " << choice << ", box " << box.north << " "
                                      << box.south << " " << box.east << " " << box.west);
      std::vector<testing_support::PassState> states;
      {
        pc::Reset();
        DrvReset();
        GrReset();
        testing::internal::CaptureStdout();
        BoxmapStartGraphics(static_cast<int16_t>(choice));
        BoxmapSetUp(box);
        BoxmapDrawFrame(box);
        MapRecord previous{0, 0, 0};
        DrawEveryRecord(lines, previous);
        states.push_back(testing_support::PassState::Now());
        DrawEveryRecord({{1, 100, -10000}, {1, 900, -9000}}, previous);
        testing::internal::GetCapturedStdout();
        states.push_back(testing_support::PassState::Now());
      }
      for (const char* threads : {"1", "2", "3", "8"}) {
        pc::Reset();
        DrvReset();
        GrReset();
        testing::internal::CaptureStdout();
        BoxmapStartGraphics(static_cast<int16_t>(choice));
        BoxmapSetUp(box);
        BoxmapDrawFrame(box);
        BoxmapResetPrevious();
        ::setenv("TERRALOG_THREADS", threads, 1);
        MapReader reader;
        ASSERT_TRUE(MapOpen(reader, dir.At("lines.tlg")));
        EXPECT_EQ(BoxmapDrawMap(reader), 40005);
        states.push_back(testing_support::PassState::Now());
        ASSERT_TRUE(MapOpen(reader, dir.At("next.tlg")));
        EXPECT_EQ(BoxmapDrawMap(reader), 2);
        ::unsetenv("TERRALOG_THREADS");
        testing::internal::GetCapturedStdout();
        states.push_back(testing_support::PassState::Now());
      }
      for (size_t i = 2; i < states.size(); ++i) {
        EXPECT_TRUE(states[i].memory == states[i % 2].memory) << "picture, pass " << i;
        EXPECT_TRUE(states[i].driver == states[i % 2].driver) << "driver state, pass " << i;
        EXPECT_TRUE(states[i].graphics == states[i % 2].graphics) << "GRSTATE, pass " << i;
      }
    }
  }
  pc::Reset();
  DrvReset();
}

}  // namespace
