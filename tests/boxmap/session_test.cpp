// BOXMAP's graphics session in process: each display choice starts its
// device, the set-up and the frame leave no driver complaint, and the end
// puts the display back into text the way the choice asks for.
#include <gtest/gtest.h>

#include <string>

#include "boxmap/boxmap.h"
#include "graphics/grstate.h"
#include "pc/pc.h"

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

}  // namespace
