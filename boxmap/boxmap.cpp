// BOXMAP's procedures: dialogue, graphics start, set-up, frame, record loop,
// wait and graphics end.
#include "boxmap/boxmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "console/console.h"
#include "driver/driver.h"
#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "lineedit/lineedit.h"
#include "mapdata/map_pass.h"

namespace {

// The parameter block of display 2: at the start BIOS mode 16 (as the
// foreground word), 640 x 350 dots, square dots; its first word becomes 3
// (the text mode) before it serves as the close block. The seventh word
// only gives a close block its full length.
constexpr int16_t kStartBlock[7] = {16, 0, 640, 350, 1, 1, 0};
int16_t g_params[7];

// The record handled just before the current one.
MapRecord g_previous{0, 0, 0};

// The line typed at the end; never read.
EditBuffer g_line;

void Line(int lead, std::string_view text) {
  ConWrite(std::string(static_cast<size_t>(lead), ' '));
  ConWrite(text);
  ConEndLine();
}

void Blank() { ConEndLine(); }

// Writes the prompt, reads a REAL in degrees and returns it in minutes.
REAL ReadLimit(std::string_view prompt, std::string_view what) {
  ConPrompt(prompt);
  REAL degrees = ConReadReal(what);
  REAL minutes = ToReal(ToExt(degrees) * ToExt(int32_t{60}));
  if (!std::isfinite(minutes)) {
    char shown[48];
    std::snprintf(shown, sizeof shown, "%g", static_cast<double>(degrees));
    ConFail(std::string(what) + " is out of range:", shown);
  }
  return minutes;
}

}  // namespace

void BoxmapDialogue(int16_t& display_choice, std::string& map_name, BoxLimits& box) {
  for (;;) {
    Line(13, "TERRALOG DISPLAY PROGRAM");
    Blank();
    Line(12, "WHAT TYPE OF MICROCOMPUTER ARE YOU RUNNING ?");
    Blank();
    Line(7, "1 = IBM PC OR COMPATABLE WITH COLOR GRAPHICS ADAPTER");
    Line(7, "2 = IBM AT WITH ENHANCED COLOR GRAPHICS ADAPTER");
    Line(7, "3 = Z110 OR Z120 WITH 32K VIDEO MEMORY CHIPS");
    Line(7, "4 = Z110 OR Z120 WITH 64K VIDEO MEMORY CHIPS");
    Line(7, "5 = IBM PC WITH IDS 440 VIDEO DISPLAY CARD");
    display_choice = ConReadInt("the display choice");
    if (display_choice <= 5) break;
  }
  Blank();
  Blank();
  Blank();
  ConPrompt("ENTER MAP DATA FILE > ");
  map_name = ConReadField(kMapNameLength, false, "the map data file name");
  Blank();
  Line(9, "\"+\" = NORTH AND EAST,  \"-\" = SOUTH AND WEST");
  Line(2, "COORDINATES MAY BE INPUT IN INTEGER <45> OR REAL <45.00> FORMAT");
  Blank();
  box.north = ReadLimit("Enter northern most latitude +/- 90 Deg >", "the northern limit");
  box.south = ReadLimit("Enter southern most latitude +/- 90 Deg >", "the southern limit");
  box.east = ReadLimit("Enter eastern most longitude +/- 180 Deg >", "the eastern limit");
  box.west = ReadLimit("Enter western most longitude +/- 180 Deg >", "the western limit");
}

void BoxmapStartGraphics(int16_t display_choice) {
  switch (display_choice) {
    case 2:
      std::copy(std::begin(kStartBlock), std::end(kStartBlock), g_params);
      GRINIT(BiosVideo, 16, g_params);
      break;
    case 3: GRSTRT(Z100, 0, 0); break;
    case 4: GRSTRT(Z100, 1, 1); break;
    case 5: GRSTRT(Ids440, 0, 0); break;
    default: GRSTRT(CgaDirect, 0, 0); break;  // 1 or less
  }
}

void BoxmapSetUp(const BoxLimits& box) {
  bool whole_world = box.north == REAL(5400) && box.south == REAL(-5400) &&
                     box.east == REAL(10800) && box.west == REAL(-10800);
  if (whole_world) {
    NOCLIP();
  } else {
    CLIP();
  }
  DrvUseBuiltinFont();
  VECABS();
  WINDOW(box.west, box.east, box.south, box.north);
  NDC(0.0f, 1000.0f, 0.0f, 1000.0f);
  VIEW(0.0f, 1000.0f, 250.0f, 1000.0f);
}

void BoxmapDrawFrame(const BoxLimits& box) {
  LINCLR(7);
  DASHPT(16);
  MOVE(box.west, box.south);
  DRAW(box.east, box.south);
  DRAW(box.east, box.north);
  DRAW(box.west, box.north);
  DRAW(box.west, box.south);
  DASHPT(0);
}

void BoxmapResetPrevious() { g_previous = MapRecord{0, 0, 0}; }

namespace {

// True when the record is joined to the one before by a line.
inline bool JoinsPrevious(const MapRecord& current, const MapRecord& previous) {
  const int step = std::abs(int{current.lon} - int{previous.lon});
  return !IsSegmentHeader(current) && step <= kDateLineStep;
}

long long DrawMapHere(MapReader& reader) {
  long long count = 0;
  MapRecord current;
  while (MapNext(reader, current)) {
    ++count;
    if (JoinsPrevious(current, g_previous)) {
      DRAW(static_cast<REAL>(current.lon), static_cast<REAL>(current.lat));
    } else {
      PLOT(static_cast<REAL>(current.lon), static_cast<REAL>(current.lat));
    }
    g_previous = current;
  }
  return count;
}

// A record as the workers leave it for the drawing thread.
struct Mapped {
  GrPoint p;
  bool joins;  // drawn as a line from the record before
};

long long DrawMapThreaded(MapReader& reader, int workers) {
  long long count = 0;
  unsigned char first_prev[kMapRecordSize];
  EncodeMapRecord(g_previous, first_prev);
  GrPoint pen{};
  bool after_line = false;  // the last driver call was a line to the pen
  MapRunPass<Mapped>(
      reader, workers, first_prev,
      [](const unsigned char* recs, size_t n, const unsigned char* prev, Mapped* out) {
        MapRecord previous = DecodeMapRecord(prev);
        size_t k = 0;
        for (size_t i = 0; i < n; ++i) {
          const MapRecord current = DecodeMapRecord(recs + i * kMapRecordSize);
          const Mapped m{GrMapPoint(static_cast<REAL>(current.lon), static_cast<REAL>(current.lat)),
                         JoinsPrevious(current, previous)};
          previous = current;
          // A line to the dot the line before ended on is left out, but
          // never the block's last record, which leaves the current point.
          if (k > 0 && m.joins && out[k - 1].joins && i + 1 < n &&
              GrLineRepeats(out[k - 1].p, m.p)) {
            continue;
          }
          out[k++] = m;
        }
        return k;
      },
      [&](const unsigned char* recs, size_t n, const Mapped* items, size_t items_n) {
        size_t i = 0;
        if (count == 0) {
          // The current point is still the frame's corner.
          const GrPoint& p = items[0].p;
          if (items[0].joins) {
            DRAW(p.x, p.y);
          } else {
            PLOT(p.x, p.y);
          }
          pen = p;
          after_line = items[0].joins;
          i = 1;
        }
        for (; i < items_n; ++i) {
          const Mapped& m = items[i];
          if (!m.joins) {
            GrPlotMapped(m.p);
          } else if (after_line) {
            GrDrawMappedAfterLine(pen, m.p);
          } else {
            GrDrawMapped(pen, m.p);
          }
          pen = m.p;
          after_line = m.joins;
        }
        count += static_cast<long long>(n);
        g_previous = DecodeMapRecord(recs + (n - 1) * kMapRecordSize);
      });
  return count;
}

}  // namespace

long long BoxmapDrawMap(MapReader& reader) {
  const char* setting = std::getenv("TERRALOG_THREADS");
  const int threads = MapPassThreads(reader, setting);
  if (threads == 0) ConFail("TERRALOG_THREADS is not a whole number from 1 to 64:", setting);
  return threads == 1 ? DrawMapHere(reader) : DrawMapThreaded(reader, threads - 1);
}

void BoxmapWait() { EDITLINE(g_line); }

void BoxmapEndGraphics(int16_t display_choice) {
  LINCLR(7);
  BKGCLR(0);
  if (display_choice == 2) {
    g_params[0] = 3;
    GRDONE(g_params);
  } else if (display_choice <= 5) {
    GRSTOP();
  }
}
