// tlgmake's OGR read walk on geometries of the fuzzer's making: WKB (any
// type, nesting, curves, surfaces, TINs) through an in-memory layer, and
// GeoJSON text through OGR's own driver on an in-memory file, each with and
// without a coordinate system. Nothing may crash or hang, and every record
// that comes out must be in range.
#include <cpl_error.h>
#include <sanitizer/lsan_interface.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/map_record.h"
#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/line_sink.h"
#include "tools/tlgmake/read_ogr.h"

namespace {

struct Check : RecordOutput {
  bool first = true;
  void Put(const MapRecord& r) override {
    const bool header = IsSegmentHeader(r);
    if ((first && !header) || r.code < 1 || r.lat < -5400 || r.lat > 5400 || r.lon < -10800 ||
        r.lon > 10800) {
      std::fprintf(stderr, "tlgmake_ogr_fuzz: record out of range: %d %d %d\n", r.code, r.lat, r.lon);
      std::abort();
    }
    first = false;
  }
};

OGRSpatialReference& Mercator() {
  static OGRSpatialReference* merc = [] {
    auto* s = new OGRSpatialReference;
    s->importFromEPSG(3857);
    s->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return s;
  }();
  return *merc;
}

void Wkb(const uint8_t* data, size_t size, bool projected) {
  OGRGeometry* g = nullptr;
  size_t used = 0;
  if (OGRGeometryFactory::createFromWkb(data, nullptr, &g, size, wkbVariantIso, used) != OGRERR_NONE)
    return;
  std::unique_ptr<OGRGeometry> geometry(g);
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("Memory");
  std::unique_ptr<GDALDataset> ds(mem->Create("", 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer* layer = ds->CreateLayer("f", projected ? &Mercator() : nullptr, wkbUnknown, nullptr);
  OGRFeature feature(layer->GetLayerDefn());
  feature.SetGeometry(geometry.get());
  Check out;
  LineSink sink(LevelOptions{}, out);
  OgrCounts counts;
  OgrSettings settings;
  settings.name = "fuzz.wkb";
  try {
    LayerLines lines(settings, *layer, sink, counts);
    lines.Read(feature);
    sink.End();
  } catch (const Failure&) {
  }
}

void GeoJson(const uint8_t* data, size_t size, bool projected) {
  std::string text = projected ? R"({"type":"FeatureCollection","crs":{"type":"name","properties":)"
                                 R"({"name":"EPSG:3857"}},"features":[{"type":"Feature",)"
                                 R"("properties":{},"geometry":)"
                               : "";
  text.append(reinterpret_cast<const char*>(data), size);
  if (projected) text += "}]}";
  const char* name = "/vsimem/fuzz.geojson";
  VSILFILE* f = VSIFileFromMemBuffer(name, reinterpret_cast<GByte*>(text.data()), text.size(), FALSE);
  if (!f) return;
  VSIFCloseL(f);
  Check out;
  LineSink sink(LevelOptions{}, out);
  OgrSettings settings;
  settings.name = name;
  std::string why;
  try {
    if (std::unique_ptr<OgrInput> in = OgrInput::Open(settings, &why)) in->Read(sink);
    sink.End();
  } catch (const Failure&) {
  }
  VSIUnlink(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The two drivers needed and the coordinate systems, made once: what GDAL
  // and PROJ keep of them for the process is not a leak of the run.
  static const bool started = [] {
    __lsan::ScopedDisabler kept;
    CPLSetErrorHandler(CPLQuietErrorHandler);
    RegisterOGRGeoJSON();
    RegisterOGRMEM();
    Mercator();
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    return true;
  }();
  (void)started;
  if (size < 1) return 0;
  const uint8_t how = data[0];
  if (how & 1) GeoJson(data + 1, size - 1, how & 2);
  else Wkb(data + 1, size - 1, how & 2);
  return 0;
}
