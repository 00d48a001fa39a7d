#pragma once
// Line data through OGR: every vector data set OGR opens (a file or a
// folder). Line strings, each ring of a polygon and their multi, curved and
// collection forms become lines; points and empty geometries are skipped
// and counted. Coordinates are transformed from the layer's coordinate
// system to WGS 84 longitude/latitude (a layer without one is taken as
// that already) and rounded to whole minutes, half away from zero.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/tlgmake/line_sink.h"

struct OgrSettings {
  std::string name;                 // the data set as given
  std::vector<std::string> layers;  // those to read; empty: all
  std::string where;                // OGR attribute filter, or ""
  int code = 1000;                  // header code unless code_field gives one
  int level = 1;                    // level unless level_field or M gives one
  std::string code_field;           // integer attribute: each feature's code
  std::string level_field;          // integer attribute: each feature's level
};

struct OgrCounts {
  uint64_t points = 0;  // point geometries skipped
  uint64_t empty = 0;   // empty or missing geometries skipped
};

// Makes OGR's drivers ready and keeps its messages off the terminal (they
// go into ours). Call once before the first OpenOgr.
void StartOgr();

// An open data set; closes it on destruction.
class OgrInput {
 public:
  // Opens `settings.name` for reading; throws Failure when OGR cannot.
  explicit OgrInput(const OgrSettings& settings);
  ~OgrInput();
  OgrInput(const OgrInput&) = delete;
  OgrInput& operator=(const OgrInput&) = delete;

  // The files the data set is made of, as the driver lists them.
  std::vector<std::string> Files() const;
  // Reads the layers into `sink`; throws Failure naming the data set and
  // the layer and feature of the first fault.
  OgrCounts Read(LineSink& sink);

 private:
  OgrSettings settings_;
  void* ds_ = nullptr;
};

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
  // Throws Failure when a field is missing or not an integer field, or the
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
