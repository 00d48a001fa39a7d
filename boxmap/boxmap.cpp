// BOXMAP's procedures: dialogue, graphics start, set-up, frame, record loop,
// wait and graphics end.
#include "boxmap/boxmap.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/console.h"
#include "console/mapfile.h"
#include "console/usage.h"
#include "driver/driver.h"
#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "graphics/grstate.h"
#include "lineedit/lineedit.h"
#include "mapdata/map_pass.h"

namespace {

// The parameter block of display 2: at the start BIOS mode 16 (as the
// foreground word), 640 x 350 dots, square dots; its first word becomes 3
// (the text mode) before it serves as the close block. The seventh word
// only gives a close block its full length.
constexpr int16_t kStartBlock[7] = {16, 0, 640, 350, 1, 1, 0};

// The record handled just before the current one.
MapRecord g_previous{0, 0, 0};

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

void BoxmapDialogue() {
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
    DisplayChoice = ConReadInt("the display choice");
    if (DisplayChoice <= 5) break;
  }
  Blank();
  Blank();
  Blank();
  ConPrompt("ENTER MAP DATA FILE > ");
  std::string typed;
  const std::string name = ConReadField(kMapNameLength, false, "the map data file name", &typed);
  MapFileNameLength = static_cast<int>(name.size());
  MapFileNameCut = typed.size() > name.size();
  std::copy(name.begin(), name.end(), MapFileName);
  ConCheckMapName(name);
  Blank();
  Line(9, "\"+\" = NORTH AND EAST,  \"-\" = SOUTH AND WEST");
  Line(2, "COORDINATES MAY BE INPUT IN INTEGER <45> OR REAL <45.00> FORMAT");
  Blank();
  Box.north = ReadLimit("Enter northern most latitude +/- 90 Deg >", "the northern limit");
  Box.south = ReadLimit("Enter southern most latitude +/- 90 Deg >", "the southern limit");
  Box.east = ReadLimit("Enter eastern most longitude +/- 180 Deg >", "the eastern limit");
  Box.west = ReadLimit("Enter western most longitude +/- 180 Deg >", "the western limit");
}

void BoxmapStartGraphics(int16_t display_choice) {
  switch (display_choice) {
    case 2:
      std::copy(std::begin(kStartBlock), std::end(kStartBlock), ParamBlock);
      GRINIT(BiosVideo, 16, ParamBlock);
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

// A record as the workers leave it for the drawing thread: its point and
// the point of the record before.
struct Mapped {
  GrPoint from, p;
  bool joins;  // drawn as a line from the record before
};

// The record loop with the mapping on `workers` threads. The workers leave
// out the records whose line or dot would make no driver call after the
// records before them in the block (GrDrawIsIdle, GrPlotIsIdle), but never
// the block's first record (the pass's first draws from the current point)
// nor its last (which leaves the current point).
long long DrawMapThreaded(MapReader& reader, int workers) {
  long long count = 0;
  unsigned char first_prev[kMapRecordSize];
  EncodeMapRecord(g_previous, first_prev);
  GrLast last = GrLast::kOther;
  MapRunPass<Mapped>(
      reader, workers, first_prev,
      [](const unsigned char* recs, size_t n, const unsigned char* prev, Mapped* out) {
        MapRecord previous = DecodeMapRecord(prev);
        GrPoint from = GrMapPoint(static_cast<REAL>(previous.lon), static_cast<REAL>(previous.lat));
        // What the kept records leave, as far as this block shows: nothing
        // is known before its first record.
        GrLast left = GrLast::kOther;
        size_t k = 0;
        for (size_t i = 0; i < n; ++i) {
          const MapRecord current = DecodeMapRecord(recs + i * kMapRecordSize);
          const Mapped m{from,
                         GrMapPoint(static_cast<REAL>(current.lon), static_cast<REAL>(current.lat)),
                         JoinsPrevious(current, previous)};
          previous = current;
          from = m.p;
          const bool idle = m.joins ? GrDrawIsIdle(m.from, m.p, left) : GrPlotIsIdle(m.p);
          if (idle && i > 0 && i + 1 < n) continue;
          out[k++] = m;
          if (i == 0) {
            left = GrLast::kOther;  // the first record's line may start elsewhere
          } else if (!idle) {
            left = m.joins ? GrDrawLeaves(m.from, m.p) : GrLast::kOther;
          }
        }
        return k;
      },
      [&](const unsigned char* recs, size_t n, const Mapped* items, size_t items_n) {
        for (size_t i = 0; i < items_n; ++i) {
          const Mapped& m = items[i];
          if (!m.joins) {
            last = GrPlotMapped(m.p, last);
          } else if (count == 0 && i == 0) {
            // The current point is still the frame's corner.
            last = GrDrawMapped(GrMapPoint(GRSTATE.CPX, GRSTATE.CPY), m.p, GrLast::kOther);
          } else {
            last = GrDrawMapped(m.from, m.p, last);
          }
        }
        count += static_cast<long long>(n);
        g_previous = DecodeMapRecord(recs + (n - 1) * kMapRecordSize);
      });
  return count;
}

}  // namespace

long long BoxmapDrawMap(MapReader& reader) {
  const char* setting = std::getenv("TERRALOG_THREADS");
  int threads = MapPassThreads(reader, setting);
  if (threads == 0) ConFail("TERRALOG_THREADS is not a whole number from 1 to 64:", setting);
  // Unclipped, nearly every record is a line for the drawing thread to
  // draw, and that takes about as long as the whole loop on one thread.
  if ((setting == nullptr || *setting == '\0') && !GRSTATE.CLIPON) threads = 1;
  return threads == 1 ? DrawMapHere(reader) : DrawMapThreaded(reader, threads - 1);
}

void BoxmapWait() { EDITLINE(LineBuffer); }

void BoxmapEndGraphics(int16_t display_choice) {
  LINCLR(7);
  BKGCLR(0);
  if (display_choice == 2) {
    ParamBlock[0] = 3;
    GRDONE(ParamBlock);
  } else if (display_choice <= 5) {
    GRSTOP();
  }
}

namespace {

const ConUsage kUsage = {
#if TERRALOG_SOFTFP
    .command = "boxmap-softfp",
#else
    .command = "boxmap",
#endif
    .purpose = "Draws the map inside a latitude/longitude box, from a TLG map data file.",
    .asks = "  the display (1 to 5), the map data file (16 characters at most) and the\n"
            "  northern, southern, eastern and western limits (degrees)\n",
    .example = "2\\nworld.tlg\\n72\\n34\\n40\\n-12\\n",
    .draws = true,
};

}  // namespace

// BOXMAP: dialogue, graphics start, set-up, frame, one pass over the map
// data file, bell, wait for RETURN, graphics end.
int BoxmapMain(int argc, char** argv) {
  ConSetProgram("boxmap");
  ConArguments(argc, argv, kUsage);
  BoxmapDialogue();

  BoxmapStartGraphics(DisplayChoice);
  BoxmapSetUp(Box);
  BoxmapDrawFrame(Box);

  // The file is opened only now, with the frame on the screen; a file that
  // cannot be opened ends the program here without closing graphics (the
  // PC puts the screen back as the program exits).
  const std::string_view name(MapFileName, static_cast<size_t>(MapFileNameLength));
  ConOpenMap(MapFile, name, MapFileNameCut ? kMapNameLength : 0);
  BoxmapResetPrevious();
  BoxmapDrawMap(MapFile);
  if (MapFile.error != 0) ConMapReadFailed(MapFile, MapFile.error);
  ConWrite("\a");
  ConFlush();
  MapClose(MapFile);

  BoxmapWait();
  BoxmapEndGraphics(DisplayChoice);
  ConFlush();
  return 0;
}
