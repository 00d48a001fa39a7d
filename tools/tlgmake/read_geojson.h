#pragma once
// GeoJSON: a FeatureCollection, Feature, GeometryCollection or bare geometry.
// Every LineString, every line of a MultiLineString and every ring of a
// Polygon or MultiPolygon becomes one segment; a Point (and each point of a
// MultiPoint) becomes a segment of its one header record. Features with a
// null geometry are skipped. Positions are [lon, lat, ...] in degrees.
#include <string_view>

#include "tools/tlgmake/map_builder.h"

// Adds the segments of `text` (the whole content of `in`) to `b`; throws
// InputError naming the line of the first fault.
void ReadGeoJson(std::string_view text, const InputSpec& in, MapBuilder& b);
