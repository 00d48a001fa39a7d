// The terminal view's sizes from random answers and window sizes: the
// terminal's replies go through the parser into what it learns, the first
// bytes are its window size in cells and pixels, and every size the view
// then works with stays within a real screen and the frame budget; the
// picture's fit stays within the area it is given.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "terminput/terminput.h"
#include "view/internal.h"
#include "view/terminal_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  auto u16 = [&](size_t at) { return static_cast<long long>(data[at]) | static_cast<long long>(data[at + 1]) << 8; };
  const long long cols = u16(0), rows = u16(2), xpx = u16(4), ypx = u16(6);
  const int picture_w = 1 + static_cast<int>(u16(8) % 1024), picture_h = 1 + static_cast<int>(u16(10) % 1024);
  terminput::Parser parser;
  terminput::Report report;
  terminput::Event e;
  for (size_t i = 12; i < size; ++i)
    if (parser.Push(data[i], e)) terminput::Learn(e, report);

  const view::TerminalScreen s = view::BoundTerminalScreen(cols, rows, xpx, ypx, report);
  if (s.cols < 1 || s.cols > view::kMaxCols || s.rows < 1 || s.rows > view::kMaxRows) std::abort();
  if (s.cw < 1 || s.cw > view::kMaxCellPixels || s.ch < 1 || s.ch > view::kMaxCellPixels) std::abort();
  const bool sixel_limit = report.sixel_limit_known;
  int w = s.cols * s.cw, h = (s.rows > 1 ? s.rows - 1 : 1) * s.ch;
  view::BoundPictureArea(w, h, sixel_limit ? report.sixel_width : 0, sixel_limit ? report.sixel_height : 0);
  if (w < 1 || h < 1 || static_cast<long long>(w) * h > view::kMaxFramePixels) std::abort();
  if (sixel_limit && (w > report.sixel_width || h > report.sixel_height)) std::abort();

  view::Picture p;
  p.width = picture_w;
  p.height = picture_h;
  for (const view::Aspect a : {view::Aspect::Square, view::Aspect::Monitor}) {
    const view::Size f = view::FitShape(p, a, w, h);
    if (f.w < 1 || f.h < 1 || f.w > w || f.h > h) std::abort();
    if (picture_w <= w && picture_h <= h) {
      const view::Size k = view::WholeFit(p, view::Aspect::Square, w, h);
      if (k.w > w || k.h > h || k.w % picture_w != 0) std::abort();
    }
  }
  return 0;
}
