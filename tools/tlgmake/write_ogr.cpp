#include "tools/tlgmake/write_ogr.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/output_file.h"
#include "tools/tlgmake/tlg_to_text.h"

namespace {

std::string Detail() {
  const char* m = CPLGetLastErrorMsg();
  return m && *m ? std::string(": ") + Shown(m) : "";
}

std::string Stem(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base.empty() ? "map" : base;
}

struct DatasetCloser {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};

}  // namespace

void CheckOgrFormat(const std::string& format) {
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(format.c_str());
  if (!d || !d->GetMetadataItem(GDAL_DCAP_VECTOR) || !d->GetMetadataItem(GDAL_DCAP_CREATE))
    throw Failure{"--to: \"" + Shown(format) +
                  "\" is not an OGR vector format that can be written (see ogrinfo --formats)"};
}

void WriteOgr(MapReader& r, const std::string& name, bool check, const std::string& format,
              OutputFolder& folder, const std::string& out_name) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.c_str());
  const std::string out = Shown(out_name);
  CPLErrorReset();
  std::unique_ptr<GDALDataset, DatasetCloser> ds(
      driver->Create(folder.path().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) throw Failure{out + ": cannot be created as " + Shown(format) + Detail()};
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  // FlatGeobuf would sort the features by its spatial index; the map's order
  // is kept instead.
  char** options = nullptr;
  if (format == "FlatGeobuf") options = CSLSetNameValue(options, "SPATIAL_INDEX", "NO");
  OGRLayer* layer = ds->CreateLayer(Stem(out_name).c_str(), &wgs84, wkbLineStringM, options);
  CSLDestroy(options);
  if (!layer) throw Failure{out + ": cannot create a layer" + Detail()};
  OGRFieldDefn field("code", OFTInteger);
  if (layer->CreateField(&field) != OGRERR_NONE)
    throw Failure{out + ": cannot create the field \"code\"" + Detail()};
  if (!driver->GetMetadataItem(GDAL_DCAP_MEASURED_GEOMETRIES))
    std::fprintf(stderr, "tlgmake: %s: note: %s keeps no M values; the points' levels are lost\n",
                 out.c_str(), Shown(format).c_str());
  const bool transaction = ds->StartTransaction() == OGRERR_NONE;

  std::vector<OGRRawPoint> xy;
  std::vector<double> m;
  bool have = false;
  int code = 0;
  auto flush = [&] {
    if (!have) return;
    OGRFeature feature(layer->GetLayerDefn());
    if (code > 0) feature.SetField(0, code);
    else feature.SetFieldNull(0);
    auto line = std::make_unique<OGRLineString>();
    line->setPointsM(static_cast<int>(xy.size()), xy.data(), m.data());
    feature.SetGeometryDirectly(line.release());
    if (layer->CreateFeature(&feature) != OGRERR_NONE)
      throw Failure{out + ": cannot write a feature" + Detail()};
    xy.clear();
    m.clear();
    have = false;
    folder.CheckSignal();
  };

  ForEachRecord(r, name, check, [&](const MapRecord& rec, uint64_t) {
    if (IsSegmentHeader(rec)) {
      flush();
      code = rec.code;
    }
    have = true;
    xy.push_back(OGRRawPoint{rec.lon / 60.0, rec.lat / 60.0});
    m.push_back(IsSegmentHeader(rec) ? 0 : rec.code);
  });
  flush();
  if (transaction && ds->CommitTransaction() != OGRERR_NONE)
    throw Failure{out + ": cannot be written" + Detail()};
  CPLErrorReset();
  ds.reset();
  if (CPLGetLastErrorType() >= CE_Failure) throw Failure{out + ": cannot be written" + Detail()};
  folder.CheckSignal();
}
