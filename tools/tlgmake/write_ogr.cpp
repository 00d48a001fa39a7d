/*
 * Writes map records as features of one OGR layer and reads the result back to count them.
 * ResolveOgrFormat turns a format name or an extension into the driver's own name, which the other
 * functions expect. HasLoneHeaders is a separate pass before WriteOgr, because the layer's
 * geometry type has to be chosen before any feature is written. WriteOgr gathers the records of a
 * segment until the next header, then writes them as one feature. It works in the OutputFolder it
 * is given and leaves the Commit to the caller; OGR's drivers must be ready before any of this.
 */
#include "tools/tlgmake/write_ogr.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/output_file.h"
#include "tools/tlgmake/progress.h"
#include "tools/tlgmake/read_ogr.h"
#include "tools/tlgmake/tlg_to_text.h"

// Cuts at the first point, so "out/map.shp.zip" gives "map". A leading point does not count
// (".map" stays whole), and a path ending in a slash gives "map".
std::string LayerNameFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base.empty() ? "map" : base;
}

namespace {

// Unlike LayerNameFor this goes by the last point: "map.shp.zip" gives "zip". A name whose only
// point comes first has no extension.
std::string Extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : base.substr(dot + 1);
}

struct DatasetCloser {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};

// Accepts null, which is what a lookup by name yields for an unknown driver.
bool Writable(GDALDriver* d) {
  return d && d->GetMetadataItem(GDAL_DCAP_VECTOR) && d->GetMetadataItem(GDAL_DCAP_CREATE);
}

// Formats whose layers hold one geometry type.
bool OneGeometryType(const std::string& format) {
  // The comparison is exact, which works because ResolveOgrFormat returns the driver's own
  // spelling.
  for (const char* f : {"ESRI Shapefile", "OpenFileGDB", "FileGDB"})
    if (format == f) return true;
  return false;
}

// Formats that keep one geometry type to a layer and no feature without
// geometry either: a segment of its header alone has no valid form there.
bool NoLoneHeaders(const std::string& format) { return format == "OGR_GMT"; }

// Formats whose reading gives back other features than written (tiles).
bool Tiled(const std::string& format) {
  for (const char* f : {"MVT", "MBTiles", "PMTiles"})
    if (format == f) return true;
  return false;
}

// Whether the driver's layer creation options name `option` with `value`.
bool HasLayerOption(GDALDriver* d, const char* option, const char* value) {
  const char* list = d->GetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST);
  if (!list) return false;
  const std::string s = list;
  // Searches the XML list as plain text. The closing quote keeps "GEOMETRY" from matching
  // "GEOMETRY_NAME", and the cut at "</Option>" keeps the value of a later option from counting
  // for this one.
  const size_t at = s.find(std::string("name='") + option + "'");
  if (at == std::string::npos) return false;
  const size_t end = s.find("</Option>", at);
  return s.substr(at, end == std::string::npos ? std::string::npos : end - at).find(value) !=
         std::string::npos;
}

// Tells whether the user set an option, so that a default does not override it. Case is ignored
// and "=" must follow the key directly: "geometry=AS_XY" matches GEOMETRY, "GEOMETRY_NAME=g" does
// not.
bool HasKey(const std::vector<std::string>& options, const char* key) {
  const size_t n = std::strlen(key);
  for (const std::string& o : options)
    if (o.size() > n && strncasecmp(o.c_str(), key, n) == 0 && o[n] == '=') return true;
  return false;
}

}  // namespace

std::string ResolveOgrFormat(const std::string& format, const std::string& out) {
  GDALDriverManager* m = GetGDALDriverManager();
  if (format.empty()) {
    const std::string ext = Extension(out);
    if (ext.empty())
      throw Failure{"--to: " + Shown(out) + " has no extension to tell the format by; name it " +
                    "(--to FORMAT OUT)"};
    // The first writable driver in the manager's order that lists the extension wins, so an
    // extension shared by several formats needs the format named to get another one.
    for (int i = 0; i < m->GetDriverCount(); ++i) {
      GDALDriver* d = m->GetDriver(i);
      const char* exts = d->GetMetadataItem(GDAL_DMD_EXTENSIONS);
      if (!Writable(d) || !exts) continue;
      // CSLTokenizeString splits the list at blanks, and the CPLStringList takes over the result
      // and frees it.
      const CPLStringList list(CSLTokenizeString(exts));
      for (int k = 0; k < list.size(); ++k)
        if (strcasecmp(list[k], ext.c_str()) == 0) return d->GetDescription();
    }
    throw Failure{"--to: no format that tlgmake writes has the extension \"." + Shown(ext) +
                  "\" (see tlgmake --formats)"};
  }
  std::string name = format;
  // GDAL's driver named plain "GMT" is for raster grids, so the short name is taken to mean the
  // vector one.
  if (strcasecmp(name.c_str(), "GMT") == 0) name = "OGR_GMT";
  GDALDriver* d = m->GetDriverByName(name.c_str());
  if (!Writable(d))
    throw Failure{"--to: \"" + Shown(format) +
                  "\" is not an OGR vector format that can be written (see tlgmake --formats)"};
  // The lookup ignores case, so "gpkg" comes back as "GPKG"; the exact comparisons of format names
  // elsewhere rely on that.
  return d->GetDescription();
}

std::string WritableOgrFormats() {
  std::string out;
  GDALDriverManager* m = GetGDALDriverManager();
  for (int i = 0; i < m->GetDriverCount(); ++i) {
    GDALDriver* d = m->GetDriver(i);
    if (!Writable(d)) continue;
    const char* longname = d->GetMetadataItem(GDAL_DMD_LONGNAME);
    const char* exts = d->GetMetadataItem(GDAL_DMD_EXTENSIONS);
    char line[512];
    std::snprintf(line, sizeof line, "  %-16s %s%s%s%s\n", d->GetDescription(),
                  longname ? longname : "", exts && *exts ? " (." : "", exts ? exts : "",
                  exts && *exts ? ")" : "");
    out += line;
  }
  return out;
}

bool IsOgrDataSet(const std::string& path, const std::string& format,
                  std::vector<std::string>* files) {
  // Only this one driver may try the path, so a data set of another format counts as none. The
  // list ends with a null pointer, as GDALOpenEx requires.
  const char* allowed[] = {format.c_str(), nullptr};
  const uint64_t mark = OgrFailures();
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, allowed, nullptr,
                               nullptr);
  (void)mark;
  if (!ds) return false;
  if (files) {
    char** list = GDALGetFileList(ds);
    for (char** p = list; p && *p; ++p) files->emplace_back(*p);
    CSLDestroy(list);
  }
  GDALClose(ds);
  return true;
}

// Looks for a segment of exactly one record, its header. Two headers in a row are enough: the
// second finds `in_segment` at 1. Records before the first header are not counted as a segment,
// and nothing is refused as implausible here.
bool HasLoneHeaders(MapReader& r, const std::string& name) {
  bool lone = false, open = false;
  size_t in_segment = 0;
  ForEachRecord(r, name, false, [&](const MapRecord& rec, uint64_t) {
    if (IsSegmentHeader(rec)) {
      if (open && in_segment == 1) lone = true;
      open = true;
      in_segment = 0;
    }
    ++in_segment;
  });
  // No header follows the last segment, so it is tested here.
  return lone || (open && in_segment == 1);
}

void WriteOgr(MapReader& r, const std::string& name, bool check, const OgrOutput& output,
              OutputFolder& folder, const std::string& out_name) {
  const std::string& format = output.format;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.c_str());
  const std::string out = Shown(out_name);
  // The reason for a failure: the system's when the disk is full (the
  // library's own message then names some consequence), else the library's.
  auto detail = [&](uint64_t mark) {
    std::string why = WriteFailureReason(folder.path());
    if (why.empty()) why = OgrFailureSince(mark);
    return why.empty() ? std::string() : ": " + Shown(why);
  };
  // Marks the failure count before the call, so that `detail` quotes a message from this step and
  // not an older one.
  uint64_t mark = OgrFailures();
  CPLStringList dsco;
  for (const std::string& o : output.dataset_options) dsco.AddString(o.c_str());
  std::unique_ptr<GDALDataset, DatasetCloser> ds(
      driver->Create(folder.path().c_str(), 0, 0, 0, GDT_Unknown, dsco.List()));
  if (!ds) throw Failure{out + ": cannot be created as " + Shown(format) + detail(mark)};
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  // EPSG:4326 itself puts latitude first. This makes x the longitude, as the points below are
  // filled; without it drivers could store the axes swapped.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  CPLStringList lco;
  for (const std::string& o : output.layer_options) lco.AddString(o.c_str());
  // FlatGeobuf would sort the features by its spatial index; the map's order
  // is kept instead.
  if (format == "FlatGeobuf" && !HasKey(output.layer_options, "SPATIAL_INDEX"))
    lco.SetNameValue("SPATIAL_INDEX", "NO");
  // A format that writes geometry only when asked (CSV) is asked.
  if (HasLayerOption(driver, "GEOMETRY", "AS_WKT") && !HasKey(output.layer_options, "GEOMETRY"))
    lco.SetNameValue("GEOMETRY", "AS_WKT");
  // Lone headers decide the layer's form. Without them it holds lines with M. With them, a format
  // of one geometry type keeps such lines and stores a lone header in the fields lat_min and
  // lon_min, while other formats get a layer of unknown type, which can take points too.
  const bool fields_form = output.lone_headers && OneGeometryType(format);
  const bool mixed = output.lone_headers && !fields_form;
  const OGRwkbGeometryType type = mixed ? OGR_GT_SetM(wkbUnknown) : wkbLineStringM;
  const std::string layer_name = output.layer_name.empty() ? LayerNameFor(out_name) : output.layer_name;
  mark = OgrFailures();
  OGRLayer* layer = ds->CreateLayer(layer_name.c_str(), &wgs84, type, lco.List());
  if (!layer) throw Failure{out + ": cannot create a layer" + detail(mark)};
  // A driver may create a layer that has no place for geometry; this is caught before any record
  // is read.
  if (layer->GetLayerDefn()->GetGeomFieldCount() == 0)
    throw Failure{out + ": " + Shown(format) + " stores no geometry, so no lines; nothing written"};
  OGRFieldDefn field("code", OFTInteger);
  if (layer->CreateField(&field) != OGRERR_NONE)
    throw Failure{out + ": cannot create the field \"code\"" + detail(mark)};
  int lat_field = -1, lon_field = -1;
  if (fields_form) {
    OGRFieldDefn lat("lat_min", OFTInteger), lon("lon_min", OFTInteger);
    if (layer->CreateField(&lat) != OGRERR_NONE || layer->CreateField(&lon) != OGRERR_NONE)
      throw Failure{out + ": cannot create the fields \"lat_min\" and \"lon_min\"" + detail(mark)};
    lat_field = layer->GetLayerDefn()->GetFieldIndex("lat_min");
    lon_field = layer->GetLayerDefn()->GetFieldIndex("lon_min");
  }
  if (!driver->GetMetadataItem(GDAL_DCAP_MEASURED_GEOMETRIES))
    std::fprintf(stderr, "tlgmake: %s: note: %s keeps no M values; the points' levels are lost\n",
                 out.c_str(), Shown(format).c_str());
  // A driver may lack transactions; features are then written without one and the commit below is
  // left out.
  const bool transaction = ds->StartTransaction() == OGRERR_NONE;

  // The segment in hand: `xy` and `m` run in parallel, one entry per record, and `have` says
  // whether there is anything to write.
  std::vector<OGRRawPoint> xy;
  std::vector<double> m;
  bool have = false;
  int code = 0;
  GIntBig features = 0;
  uint64_t record = 0, first = 0;  // the record in hand; the first of the segment
  // Runs at each header, for the segment before it, and once after the last record. At a header
  // that is the first record there is nothing yet, so it returns at once.
  auto flush = [&] {
    if (!have) return;
    OGRFeature feature(layer->GetLayerDefn());
    // The code is still 0 for points that come before any header; they get a null field.
    if (code > 0) feature.SetField(0, code);
    else feature.SetFieldNull(0);
    if (xy.size() == 1 && NoLoneHeaders(format))
      throw Failure{out + ": " + Shown(format) + " keeps no segment of a header record alone (" +
                    "record " + std::to_string(first) + " of " + Shown(name) +
                    ") as valid geometry; nothing written"};
    if (xy.size() == 1 && fields_form) {
      // Undoes the division by 60 made when the record was read. Rounding matters because the
      // product may fall just short of the whole minute, and a plain cast would then lose one.
      feature.SetField(lat_field, static_cast<int>(std::lround(xy[0].y * 60)));
      feature.SetField(lon_field, static_cast<int>(std::lround(xy[0].x * 60)));
    } else if (xy.size() == 1) {
      auto point = std::make_unique<OGRPoint>(xy[0].x, xy[0].y);
      point->setM(m[0]);
      // The feature takes ownership of the geometry, hence the release.
      feature.SetGeometryDirectly(point.release());
    } else {
      auto line = std::make_unique<OGRLineString>();
      line->setPointsM(static_cast<int>(xy.size()), xy.data(), m.data());
      feature.SetGeometryDirectly(line.release());
    }
    const uint64_t before = OgrFailures();
    // Both are tested because a driver can report an error and still return success.
    if (layer->CreateFeature(&feature) != OGRERR_NONE || OgrFailures() != before)
      throw Failure{out + ": cannot write a feature" + detail(before)};
    ++features;
    if ((features & 1023) == 0)
      if (Progress* p = Progress::Current()) p->Show(out_name, static_cast<uint64_t>(features), 0);
    xy.clear();
    m.clear();
    have = false;
    folder.CheckSignal();
  };

  ForEachRecord(r, name, check, [&](const MapRecord& rec, uint64_t number) {
    record = number;
    if (IsSegmentHeader(rec)) {
      // Must come before `code` and `first` change, since it still writes the previous segment
      // with them.
      flush();
      code = rec.code;
      first = number;
    }
    have = true;
    // Longitude goes in as x: a record at longitude 90 and latitude -30 minutes becomes (1.5,
    // -0.5).
    xy.push_back(OGRRawPoint{rec.lon / 60.0, rec.lat / 60.0});
    // M carries a point's level. A header's code belongs in the "code" field, so its own point
    // gets 0.
    m.push_back(IsSegmentHeader(rec) ? 0 : rec.code);
  });
  flush();
  mark = OgrFailures();
  if (transaction && ds->CommitTransaction() != OGRERR_NONE)
    throw Failure{out + ": cannot be written" + detail(mark)};
  // Closing can still write data and fail, but the closer returns no status, so the failure count
  // tells. It is compared with the mark from before the commit, and the data set must be closed
  // before it is read back.
  ds.reset();
  if (OgrFailures() != mark) throw Failure{out + ": cannot be written" + detail(mark)};
  folder.CheckSignal();

  // Read back before it takes its name: a driver may have written less, or
  // something its own reader does not open.
  if (!driver->GetMetadataItem(GDAL_DCAP_OPEN) || Tiled(format)) return;
  const char* allowed[] = {format.c_str(), nullptr};
  std::unique_ptr<GDALDataset, DatasetCloser> back(static_cast<GDALDataset*>(GDALOpenEx(
      folder.path().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, allowed, nullptr, nullptr)));
  if (!back)
    throw Failure{out + ": " + Shown(format) + " wrote what it cannot read back; nothing written" +
                  detail(mark)};
  GIntBig found = 0;
  // If no layer has the name asked for, as when the driver chose its own, the features of all
  // layers are added up.
  if (OGRLayer* l = back->GetLayerByName(layer_name.c_str())) {
    // TRUE asks for a count even where the driver must scan the layer for it.
    found = l->GetFeatureCount(TRUE);
  } else {
    for (int i = 0; i < back->GetLayerCount(); ++i) found += back->GetLayer(i)->GetFeatureCount(TRUE);
  }
  if (found != features)
    throw Failure{out + ": " + Shown(format) + " read back holds " + std::to_string(found) + " of " +
                  std::to_string(features) + " features; nothing written"};
}
