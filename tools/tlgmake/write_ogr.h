#pragma once
// A map data file written out through OGR, in any vector format whose driver
// creates data sets: one layer in WGS 84 longitude/latitude named after the
// output file, one line feature per segment with the header's detail code in
// the integer field "code", and every point's level as the M value of its
// coordinate (0 for the header's own point). Points before the first header
// form a feature whose "code" is null.
#include <string>

#include "mapdata/map_reader.h"

class OutputFolder;

// Checks that `format` names an OGR driver that can create vector data
// sets; throws Failure otherwise.
void CheckOgrFormat(const std::string& format);

// Writes the records of `r` (named `name` in messages) as `format` to
// `folder`'s path; with `check`, an implausible record throws Failure
// naming it. `out_name` names the output in messages.
void WriteOgr(MapReader& r, const std::string& name, bool check, const std::string& format,
              OutputFolder& folder, const std::string& out_name);
