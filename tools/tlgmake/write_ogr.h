#pragma once
// A map data file written out through OGR, in any vector format whose driver
// creates data sets: one layer in WGS 84 longitude/latitude named after the
// output file (or as asked), one feature per segment in file order with the
// header's detail code in the integer field "code". A segment of two or more
// records is a LineString M, every point's level its M value (0 for the
// header's own point). A segment of its header alone is a Point M (M 0) in
// the same layer, whose geometry type is then the generic one; a format that
// keeps one geometry type to a layer (Shapefile, OpenFileGDB, GMT) stores it
// instead as a feature without geometry whose integer fields "lat_min" and
// "lon_min" give its place in whole minutes (read_ogr.h reads both forms
// back). Points before the first header form a feature whose "code" is null.
#include <string>
#include <vector>

#include "mapdata/map_reader.h"

class OutputFolder;

struct OgrOutput {
  std::string format;                        // OGR's driver name
  std::string layer_name;                    // "" for the output's name up to its first dot
  std::vector<std::string> layer_options;    // NAME=VALUE
  std::vector<std::string> dataset_options;  // NAME=VALUE
  bool lone_headers = true;  // whether the map may hold segments of one record
};

// The layer name for a map data file or output named `path`: its base name
// up to the first dot (a leading dot kept), "map" if that leaves nothing.
std::string LayerNameFor(const std::string& path);

// The driver name for `format` ("GMT" and other names ogr2ogr takes too,
// case aside), or when `format` is empty the one `out`'s extension names.
// Throws Failure when that is no OGR vector format that can be written.
std::string ResolveOgrFormat(const std::string& format, const std::string& out);

// The formats that can be written, one a line: name, long name, extensions.
std::string WritableOgrFormats();

// Whether `path` is a data set of the driver `format` (so that writing the
// same format may replace it), and the files it consists of.
bool IsOgrDataSet(const std::string& path, const std::string& format,
                  std::vector<std::string>* files);

// Whether the map data file `r` holds a segment of its header alone; reads
// it through (the caller rewinds).
bool HasLoneHeaders(MapReader& r, const std::string& name);

// Writes the records of `r` (named `name` in messages) as `output` to
// `folder`'s path and opens the result again to check that every feature
// is there; with `check`, an implausible record throws Failure naming it.
// `out_name` names the output in messages.
void WriteOgr(MapReader& r, const std::string& name, bool check, const OgrOutput& output,
              OutputFolder& folder, const std::string& out_name);
