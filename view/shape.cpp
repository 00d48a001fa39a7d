// TERRALOG_ASPECT: the shape a view gives the picture.
#include <cstdlib>
#include <cstring>

#include "view/view.h"

namespace view {

Aspect AspectSetting() {
  const char* v = std::getenv("TERRALOG_ASPECT");
  if (v != nullptr && std::strcmp(v, "monitor") == 0) return Aspect::Monitor;
  return Aspect::Square;
}

}  // namespace view
