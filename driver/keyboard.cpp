// The two keyboard entry points, on the console functions of the PC. Unlike
// the drawing entry points they work whether or not a device is started and
// leave LastStatus as it is; they only hand it on to the status variable.
#include <cstdint>

#include "driver/driver.h"
#include "driver/state.h"
#include "pc/pc.h"

void DrvKeyWaiting(int16_t& flag) {
  flag = pc::DosInputWaiting() ? int16_t{-1} : int16_t{0};
  DrvEnd();
}

void DrvReadKey(int16_t& key) {
  const uint8_t first = pc::DosReadKey();
  // An extended key comes as a zero followed by its second code.
  key = first != 0 ? int16_t{first} : static_cast<int16_t>(256 + pc::DosReadKey());
  DrvEnd();
}
