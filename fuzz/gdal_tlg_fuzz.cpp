// Random bytes opened through the TLG driver as GDAL's clients open a file:
// by name in GDAL's memory file system, then read in order, counted,
// measured and read again by feature number, and written back out through
// the driver. Nothing may crash or leak, and when the reading in order
// meets no error it must find as many features as the count says, each
// feature by number the same as in order.
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gdalplugin/tlg_driver.h"

namespace {

struct FeatureDeleter {
  void operator()(OGRFeature* f) const { OGRFeature::DestroyFeature(f); }
};
using Feature = std::unique_ptr<OGRFeature, FeatureDeleter>;

bool Same(const OGRFeature& a, const OGRFeature& b) {
  return a.GetFID() == b.GetFID() && a.Equal(&b);
}

void WriteBack(OGRLayer& in) {
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName("TLG");
  const char* options[] = {"CODE_FIELD=code", nullptr};
  GDALDataset* out = d->Create("/vsimem/out.tlg", 0, 0, 0, GDT_Unknown,
                               const_cast<char**>(options));
  if (!out) std::abort();
  OGRLayer* l = out->CreateLayer("map", in.GetSpatialRef(), wkbUnknown, nullptr);
  OGRFieldDefn code("code", OFTInteger);
  if (!l || l->CreateField(&code) != OGRERR_NONE) std::abort();
  in.ResetReading();
  int n = 0;
  while (Feature f{in.GetNextFeature()}) {
    if (++n > 64) break;  // enough for the writer's paths
    Feature copy(OGRFeature::CreateFeature(l->GetLayerDefn()));
    copy->SetFrom(f.get());
    if (l->CreateFeature(copy.get()) != OGRERR_NONE) break;
  }
  GDALClose(out);
  VSIUnlink("/vsimem/out.tlg");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CPLSetErrorHandler(CPLQuietErrorHandler);
  tlg::RegisterDriver();
  // GDAL's one-time set-ups (the coordinate system database) before the
  // first input, so that they do not count as its leaks.
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VSILFILE* fp = VSIFileFromMemBuffer("/vsimem/in.tlg", const_cast<GByte*>(data), size, FALSE);
  if (!fp) return 0;
  VSIFCloseL(fp);
  const char* const drivers[] = {"TLG", nullptr};
  GDALDataset* ds = GDALDataset::Open("/vsimem/in.tlg", GDAL_OF_VECTOR, drivers);
  if (ds) {
    OGRLayer* layer = ds->GetLayer(0);
    if (!layer) std::abort();
    CPLErrorReset();
    std::vector<Feature> features;
    while (Feature f{layer->GetNextFeature()}) features.push_back(std::move(f));
    const bool clean = CPLGetLastErrorType() < CE_Failure;
    const GIntBig count = layer->GetFeatureCount();
    OGREnvelope extent;
    (void)layer->GetExtent(&extent);
    if (clean) {
      if (count != static_cast<GIntBig>(features.size())) std::abort();
      const size_t n = features.size();
      for (size_t i : {size_t{0}, n / 2, n > 0 ? n - 1 : 0, size_t{64}, size_t{65}}) {
        if (i >= n) continue;
        Feature f{layer->GetFeature(static_cast<GIntBig>(i + 1))};
        if (!f || !Same(*f, *features[i])) std::abort();
      }
      if (n > 0) {
        if (layer->SetNextByIndex(static_cast<GIntBig>(n - 1)) != OGRERR_NONE) std::abort();
        Feature f{layer->GetNextFeature()};
        if (!f || !Same(*f, *features[n - 1])) std::abort();
        if (Feature extra{layer->GetNextFeature()}) std::abort();
      }
      if (layer->GetFeature(count + 1) != nullptr) std::abort();
    }
    WriteBack(*layer);
    GDALClose(ds);
  }
  VSIUnlink("/vsimem/in.tlg");
  return 0;
}
