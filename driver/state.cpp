// The driver state and its after-load values.
#include "driver/state.h"

#include "driver/bands.h"

#include "pc/pc.h"

namespace {
DriverState AfterLoad() {
  DriverState s{};
  s.Started = 0;
  s.LastStatus = kDone;
  s.StatusRef = nullptr;
  s.Ready = false;
  s.VideoSegment = 0;
  s.Video = pc::Memory();
  s.DotPtr = s.Video;
  for (int i = 0; i < 3; ++i) {
    s.PlaneSegment[i] = kZ100PlaneSegment[i];
    s.Plane[i] = pc::Memory() + pc::Linear(kZ100PlaneSegment[i], 0);
  }
  s.LineStyle = 0xFFFF;
  for (uint16_t& row : s.FillPattern) row = 0xFFFF;
  s.font = nullptr;
  s.ops = DeviceOps{};
  return s;
}
}  // namespace

thread_local constinit DriverState g_drv{};

namespace {
// The main thread's state after load (the pointers into pc::Memory() are
// not constants).
[[maybe_unused]] const bool g_loaded = (g_drv = AfterLoad(), true);
}  // namespace

void SetVideoSegment(uint16_t segment) {
  g_drv.VideoSegment = segment;
  g_drv.Video = pc::Memory() + pc::Linear(segment, 0);
}

void DrvReset() {
  drv_bands_detail::Forget();
  g_drv = AfterLoad();
}
