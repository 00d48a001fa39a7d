#pragma once
// The satellite view program's module-level values and procedures: the
// dialogue's answers, the projection (PROJSETUP, PROJECT), the two drawing
// passes (DRAWGLOBE, DRAWMAP) and the main sequence. Every value is REAL
// (single precision) when stored; each expression is evaluated in EXT and
// rounded once, when its result is stored.
#include <cstddef>
#include <cstdint>

#include "graphics/real.h"
#include "lineedit/lineedit.h"
#include "mapdata/map_reader.h"

// ---- the dialogue's answers --------------------------------------------
inline constexpr int kMapNameMax = 30;   // characters of the file name kept
extern int16_t DisplayChoice;            // 1..5
extern char MapFileName[kMapNameMax];   // as typed; MapFileNameLength used
extern int MapFileNameLength;
extern bool MapFileNameCut;              // the typed name was longer
extern MapReader MapFile;                // open from the dialogue to the bell
extern EditBuffer LineBuffer;            // filled by EDITLINE, never read

// ---- the projection ----------------------------------------------------
struct ProjState {
  // Set up once by PROJSETUP.
  REAL degfactor;   // radians per degree
  REAL minfactor;   // radians per minute of arc
  REAL phi0, lam0;  // satellite latitude, longitude: degrees, then radians
  REAL H;           // altitude, nautical miles
  REAL D;           // distance from the satellite to its horizon
  REAL r;           // radius of the rim (the horizon's image)
  REAL a;           // largest dot column / largest dot row
  REAL left, right, bottom, top;  // world window
  REAL sinphi0, cosphi0, sinlam0, coslam0;
  REAL A, B;        // sin phi0 * sin lam0, sin phi0 * cos lam0
  REAL Xs, Ys, Zs;  // the satellite in earth-centred coordinates
  // Written by every PROJECT, on the drawing thread; in cache lines apart
  // from the view above, which a map pass's workers read for every record.
  alignas(64) REAL phi, lam;    // the point, radians
  REAL cosphi;      // cos phi, rounded once for both dx and dy
  REAL dx, dy, dz;  // from the satellite to the point
  REAL dist;        // their length
  REAL u, v;        // plane coordinates, nautical miles
  bool visible;     // dist <= D
};
extern ProjState PROJ;

// Reads PROJ.phi0, lam0 (degrees) and H, turns the angles into radians and
// fills the rest of the view; asks the driver for the display's extent, so
// graphics must be started.
void PROJSETUP();
// Projects the point (phi, lam) in radians: PROJ.u, v and visible.
void PROJECT(REAL phi, REAL lam);
// PROJECT for a point given in whole minutes of arc, converted with the
// minute factor; its sines and cosines are kept per minute value, so the
// results are those of PROJECT on the converted angles.
void PROJECTMIN(int16_t lat, int16_t lon);
// The image and visibility PROJECTMIN finds for the point, leaving PROJ as
// it is: safe on any thread while the view stays unchanged, once
// ProjectMinutesBegin has been called for the view.
struct MinuteImage {
  REAL u, v;
  bool visible;
};
MinuteImage ProjectMinutes(int16_t lat, int16_t lon);
// ProjectMinutes for each of n map records, into out[0..n): one loop, so
// that the records' steps overlap.
void ProjectMinuteRecords(const unsigned char* recs, size_t n, MinuteImage* out);
// Makes the table of minute values fit the view's minute factor, and the
// horizon test below fit the view.
void ProjectMinutesBegin();
// True when the point lies so far beyond the horizon that ProjectMinutes
// finds it hidden, by a margin that no rounding reaches; false does not
// mean visible. Cheaper than the projection; safe on any thread, as
// ProjectMinutes is.
bool MinuteCertainlyHidden(int16_t lat, int16_t lon);
// A bound on the directions of a run of records' points, for a test of the
// whole run against the horizon: an axis (a unit vector, in REALs), how
// far along it the points lie (lo to hi, divided by the axis's length)
// and how far from it at most (spread); inv2 is 1 / |axis|^2 rounded
// down. It depends only on the minute factor, not on the view.
struct MinuteCap {
  REAL cx, cy, cz;
  REAL lo, hi, spread, inv2;
};
// The cap of the points of n records (n >= 1), from the same REAL sines
// and cosines as MinuteCertainlyHidden; ProjectMinutesBegin must have set
// the minute factor.
MinuteCap MinuteCapOf(const unsigned char* recs, size_t n);
// Where the points the cap bounds lie, in the view of the last
// ProjectMinutesBegin: kBeyond when MinuteCertainlyHidden is true for every
// one of them, kNear when it is false for every one, else kEither. Safe on
// any thread.
enum class CapSide { kBeyond, kEither, kNear };
CapSide MinuteCapSide(const MinuteCap& cap);

// ---- drawing -----------------------------------------------------------
// The rim in colour 3 and the dotted graticule: 1331 points on the
// parallels, 1416 on the meridians, each plotted when visible.
void DRAWGLOBE();
// Every record of MapFile in order: visible headers choose the colour by
// code group and set a dot, visible points are joined to the pen, hidden
// points move it. A hidden point's move is made only when a line follows
// from it, or at the end; the pen, current point and status words come out
// as if every move had been made. Large files are projected on several
// threads (TERRALOG_THREADS: how many; 1 keeps to this one), drawn in file
// order with the same dots. Ends with the bell on the console.
void DRAWMAP();
// DRAWMAP without the bell.
void DrawMapRecords();

// ---- the program -------------------------------------------------------
// The console dialogue: display menu (again until 1..5), latitude,
// longitude and altitude (each asked again until in range) and the name of
// the map data file. What `given` marks is not asked: its value is already
// in place (DisplayChoice, PROJ.phi0, lam0, H, MapFileName).
struct OrbGiven {
  bool display = false, lat = false, lon = false, altitude = false, map = false;
};
void OrbDialogue(const OrbGiven& given = {});
// Starts graphics for DisplayChoice.
void OrbStartGraphics();
// Starts graphics (OrbStartGraphics), sets up the view and window and
// draws the globe and MapFile (which stays open).
void OrbDraw();
// OrbDraw without the bell: the picture alone.
void OrbDrawPicture();
// OrbDrawPicture up to the map: graphics started, the view and window set
// up and the globe drawn.
void OrbDrawGlobe();
// The message "Depress RETURN to exit" in inverting mode, the line editor
// until RETURN, and the message again, which removes it.
void OrbWait();
// Back to text, as the start of DisplayChoice requires.
void OrbEnd();
// The whole run: the command line (--help, --version), dialogue, map file
// opened, OrbDraw, file closed, OrbWait, OrbEnd.
int OrbviewMain(int argc, char** argv);

// The live view (--live, orbview/live.cpp): the options, the dialogue for
// the rest, then frames as keys move the satellite.
int OrbLiveMain(int argc, char** argv);

// Puts every module-level value back to its state at load (for tests).
void OrbReset();
