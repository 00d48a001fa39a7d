// The shape the views give the picture: TERRALOG_ASPECT, and the one
// arithmetic of fitting that shape into the pixels a view has.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings/settings.h"
#include "view/internal.h"

namespace view {

Aspect AspectSetting() {
  return settings::Choose("TERRALOG_ASPECT", {"square", "monitor"}) == 1 ? Aspect::Monitor : Aspect::Square;
}

// Cross-multiplying in 64 bits compares the ratios without rounding. The tighter side is kept
// whole and the other rounded to nearest: Monitor in 1000 x 600 gives 3000 > 2400, so w = 4803 / 6
// = 800. The clamp keeps a very thin picture at least 1 pixel across.
Size FitShape(const Picture& p, Aspect aspect, int width, int height) {
  if (p.width <= 0 || p.height <= 0 || width <= 0 || height <= 0) return {1, 1};
  const int64_t sw = aspect == Aspect::Monitor ? 4 : p.width;
  const int64_t sh = aspect == Aspect::Monitor ? 3 : p.height;
  int64_t w = width, h = height;
  if (width * sh <= height * sw)
    h = std::clamp<int64_t>((2 * width * sh + sw) / (2 * sw), 1, height);
  else
    w = std::clamp<int64_t>((2 * height * sw + sh) / (2 * sh), 1, width);
  return {static_cast<int>(w), static_cast<int>(h)};
}

Size WholeFit(const Picture& p, Aspect aspect, int width, int height) {
  if (p.width <= 0 || p.height <= 0) return {1, 1};
  if (aspect == Aspect::Square) {
    const int k = std::max(1, std::min(width / p.width, height / p.height));
    return {k * p.width, k * p.height};
  }
  auto WidthOf = [](int64_t h) { return static_cast<int>((h * 4 + 1) / 3); };  // nearest
  // Only the height keeps a whole factor; the width follows from 4:3. A 640 x 200 picture in 800 x
  // 600 gets k = 3 and 800 x 600. k stops at 1, so the result can exceed a small view.
  int k = std::max(1, height / p.height);
  while (k > 1 && WidthOf(static_cast<int64_t>(k) * p.height) > width) --k;
  return {WidthOf(static_cast<int64_t>(k) * p.height), k * p.height};
}

}  // namespace view
