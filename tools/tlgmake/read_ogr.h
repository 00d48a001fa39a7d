#pragma once
// Line data through OGR: every vector data set OGR opens (a file, a folder,
// standard input as /vsistdin/). Line strings, each ring of a polygon,
// triangle, polyhedral surface or TIN and their multi, curved and
// collection forms become lines; a point becomes a line of one point (a
// segment of its header record alone); empty geometries are skipped and
// counted, and so are layers without a geometry column. Coordinates are
// transformed from the layer's coordinate system to WGS 84
// longitude/latitude (a layer without one is taken as that already, unless
// a source system is given) and rounded to whole minutes, half away from
// zero.
//
// A feature without geometry whose layer has the integer fields "lat_min"
// and "lon_min", both set, is a lone header record at that place (in whole
// minutes): the form in which formats that keep one geometry type to a
// layer (Shapefile, ...) store such records (see write_ogr.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/tlgmake/line_sink.h"

struct OgrSettings {
  std::string name;                 // the data set as given ("-": standard input)
  std::vector<std::string> layers;  // those to read; empty: all
  std::string where;                // OGR attribute filter, or ""
  std::string sql;                  // an SQL statement whose result is read, or ""
  bool spat = false;                // only features meeting spat_box
  double spat_box[4] = {0, 0, 0, 0};  // xmin, ymin, xmax, ymax in the layer's units
  std::string source_srs;           // the coordinate system of a layer naming none
  std::string assigned_srs;         // the coordinate system taken, whatever is named
  std::vector<std::string> open_options;  // NAME=VALUE for the driver
  int code = 1000;                  // header code unless code_field gives one
  int level = 1;                    // level unless level_field or M gives one
  std::string code_field;           // attribute giving each feature's code
  std::string level_field;          // attribute giving each feature's level
};

// The names of the settings given that only OGR's inputs take, such as
// "--where", or an empty list.
std::vector<std::string> OgrOnlySettings(const OgrSettings& s);

struct OgrCounts {
  uint64_t empty = 0;                // empty or missing geometries skipped
  std::vector<std::string> tables;   // layers without geometry skipped
};

// Makes OGR's drivers ready and routes its messages into ours (counting
// every failure as it happens). Without `allow_remote` GDAL's network file
// systems and HTTP fetching are closed. Call once before the first
// OgrInput; later calls do nothing.
void StartOgr(bool allow_remote);

// The number of failures OGR has reported so far, and the first message of
// those after `since` (a count taken earlier), or "".
uint64_t OgrFailures();
std::string OgrFailureSince(uint64_t since);

// An open data set; closes it on destruction.
class OgrInput {
 public:
  // Opens `settings.name` for reading; nullptr when OGR cannot, with its
  // reason (perhaps "") in `why`.
  static std::unique_ptr<OgrInput> Open(const OgrSettings& settings, std::string* why);
  ~OgrInput();
  OgrInput(const OgrInput&) = delete;
  OgrInput& operator=(const OgrInput&) = delete;

  // The files the data set is made of, as the driver lists them.
  std::vector<std::string> Files() const;
  // Reads the layers into `sink`; throws Failure naming the data set and
  // the layer and feature of the first fault.
  OgrCounts Read(LineSink& sink);

 private:
  OgrInput(const OgrSettings& settings, void* ds) : settings_(settings), ds_(ds) {}
  OgrSettings settings_;
  void* ds_ = nullptr;
};

// The local files that a GDAL name reads: the name itself when it is one,
// the file behind a virtual path (/vsizip/, /vsigzip/, /vsitar/,
// /vsisubfile/, a "DRIVER:" prefix, ...) and "-" for standard input
// (/vsistdin/). Names of files that do not exist are left out.
std::vector<std::string> FilesBehind(const std::string& gdal_name);

class OGRFeature;
class OGRLayer;
class LayerReader;

// The features of one layer read into lines one at a time, for a caller
// that has the features itself (a layer being written to): the code and
// level fields are those of the layer's definition, and coordinates are
// transformed from the coordinate system of its first geometry field.
// `settings.name` names the data set in messages; its layers and where
// are not used.
class LayerLines {
 public:
  // Throws Failure when a field is missing or holds no numbers, or the
  // coordinate system cannot be transformed to WGS 84.
  LayerLines(const OgrSettings& settings, OGRLayer& layer, LineSink& sink, OgrCounts& counts);
  ~LayerLines();
  LayerLines(const LayerLines&) = delete;
  LayerLines& operator=(const LayerLines&) = delete;

  // Reads the feature (one of the layer's) into the sink; throws Failure
  // naming it, as OgrInput::Read does.
  void Read(const OGRFeature& f);

 private:
  OgrSettings settings_;
  std::unique_ptr<LayerReader> reader_;
};

// Degrees to whole minutes, half away from zero, exactly for every double.
long RoundToMinutes(double degrees);

// The largest absolute coordinate taken before a transformation from a
// system with these units: generous (several times the Earth's extent),
// but small enough that the transformation ends in good time.
// `metres_per_unit` for a projected or other linear system,
// `radians_per_unit` (when not 0) for a geographic one.
double CoordinateBound(double metres_per_unit, double radians_per_unit);
