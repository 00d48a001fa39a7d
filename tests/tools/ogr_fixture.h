#pragma once
// Small vector data sets written through OGR itself, for tlgmake's tests.
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <string>
#include <utility>
#include <vector>

namespace tlgmake_test {

struct FixtureFeature {
  std::string wkt;                                  // the geometry, "" for none
  std::vector<std::pair<std::string, int>> fields;  // integer attributes
};

struct FixtureLayer {
  std::string name;
  int epsg = 4326;                  // coordinate system; 0 for none
  std::vector<std::string> fields;  // integer fields
  std::vector<FixtureFeature> features;
  bool table = false;               // no geometry column at all
};

// Writes `layers` as a data set of the OGR driver `driver` at `path`.
inline void MakeDataSet(const std::string& driver, const std::string& path,
                        const std::vector<FixtureLayer>& layers) {
  static const bool registered = [] {
    GDALAllRegister();
    return true;
  }();
  (void)registered;
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver.c_str());
  ASSERT_NE(d, nullptr) << driver;
  GDALDataset* ds = d->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  ASSERT_NE(ds, nullptr) << CPLGetLastErrorMsg();
  for (const FixtureLayer& l : layers) {
    OGRSpatialReference srs;
    if (l.epsg) {
      srs.importFromEPSG(l.epsg);
      srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    // FlatGeobuf keeps the features in the order written only without its index.
    char** options = nullptr;
    if (driver == "FlatGeobuf") options = CSLSetNameValue(options, "SPATIAL_INDEX", "NO");
    OGRLayer* layer = ds->CreateLayer(l.name.c_str(), l.epsg && !l.table ? &srs : nullptr,
                                      l.table ? wkbNone : wkbUnknown, options);
    CSLDestroy(options);
    ASSERT_NE(layer, nullptr) << CPLGetLastErrorMsg();
    for (const std::string& f : l.fields) {
      OGRFieldDefn defn(f.c_str(), OFTInteger);
      ASSERT_EQ(layer->CreateField(&defn), OGRERR_NONE);
    }
    for (const FixtureFeature& f : l.features) {
      OGRFeature feature(layer->GetLayerDefn());
      for (const auto& [name, value] : f.fields) feature.SetField(name.c_str(), value);
      if (!f.wkt.empty()) {
        OGRGeometry* g = nullptr;
        ASSERT_EQ(OGRGeometryFactory::createFromWkt(f.wkt.c_str(), nullptr, &g), OGRERR_NONE)
            << f.wkt;
        feature.SetGeometryDirectly(g);
      }
      ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE) << CPLGetLastErrorMsg();
    }
  }
  GDALClose(ds);
}

}  // namespace tlgmake_test
