#include "mapdata/map_pass.h"

#include <sys/stat.h>

#include <charconv>
#include <cstring>
#include <thread>

int MapPassThreads(const MapReader& r, const char* setting) {
  if (setting != nullptr && *setting != '\0') {  // empty: the default
    int n = 0;
    const char* end = setting + std::strlen(setting);
    const auto [p, ec] = std::from_chars(setting, end, n);
    if (ec != std::errc() || p != end || n < 1 || n > kMapPassMaxThreads) return 0;
    return n;
  }
  struct stat st {};
  if (r.fd < 0 || ::fstat(r.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < kMapPassThreadBytes) {
    return 1;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores <= 1) return 1;
  return cores > static_cast<unsigned>(kMapPassMaxThreads) ? kMapPassMaxThreads
                                                            : static_cast<int>(cores);
}
