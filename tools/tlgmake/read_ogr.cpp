#include "tools/tlgmake/read_ogr.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <memory>

#include "tools/tlgmake/degrees.h"
#include "tools/tlgmake/errors.h"

namespace {

std::string LastOgrError() {
  const char* m = CPLGetLastErrorMsg();
  return m && *m ? Shown(m) : "";
}

struct FeatureDeleter {
  void operator()(OGRFeature* f) const { OGRFeature::DestroyFeature(f); }
};

}  // namespace

// Reads one layer.
class LayerReader {
 public:
  LayerReader(const OgrSettings& settings, OGRLayer& layer, LineSink& sink, OgrCounts& counts)
      : settings_(settings), layer_(layer), sink_(sink), counts_(counts) {}

  // Looks up the fields and sets up the transformation.
  void Start() {
    where_ = Shown(settings_.name) + ": layer " + Shown(layer_.GetName());
    OGRFeatureDefn* defn = layer_.GetLayerDefn();
    code_index_ = FieldIndex(defn, settings_.code_field);
    level_index_ = FieldIndex(defn, settings_.level_field);
    SetUpTransform(defn);
  }

  // One feature of the layer.
  void Feature(const OGRFeature& f) {
    feature_ = f.GetFID();
    const int code = FieldValue(f, code_index_, settings_.code, 6, 32767, settings_.code_field);
    level_ = FieldValue(f, level_index_, settings_.level, 1, 5, settings_.level_field);
    code_ = code;
    const OGRGeometry* g = f.GetGeometryRef();
    if (!g || g->IsEmpty()) {
      ++counts_.empty;
      return;
    }
    Geometry(*g);
  }

  void Read() {
    Start();
    if (!settings_.where.empty() &&
        layer_.SetAttributeFilter(settings_.where.c_str()) != OGRERR_NONE)
      throw Failure{where_ + ": --where " + Shown(settings_.where) + " is not a valid filter" +
                    Detail()};
    layer_.ResetReading();
    CPLErrorReset();
    for (;;) {
      std::unique_ptr<OGRFeature, FeatureDeleter> f(layer_.GetNextFeature());
      if (!f) break;
      Feature(*f);
    }
    if (CPLGetLastErrorType() >= CE_Failure)
      throw Failure{where_ + ": cannot be read" +
                    (settings_.where.empty() ? "" : " with --where " + Shown(settings_.where)) +
                    Detail()};
    layer_.SetAttributeFilter(nullptr);
  }

 private:
  std::string Detail() const {
    const std::string e = LastOgrError();
    return e.empty() ? "" : " (" + e + ")";
  }
  std::string Here() const {
    return where_ + ", feature " + std::to_string(static_cast<long long>(feature_));
  }

  int FieldIndex(OGRFeatureDefn* defn, const std::string& field) {
    if (field.empty()) return -1;
    const int i = defn->GetFieldIndex(field.c_str());
    if (i < 0) throw Failure{where_ + ": no field \"" + Shown(field) + "\""};
    const OGRFieldType t = defn->GetFieldDefn(i)->GetType();
    if (t != OFTInteger && t != OFTInteger64)
      throw Failure{where_ + ": field \"" + Shown(field) + "\" is not an integer field"};
    return i;
  }

  int FieldValue(const OGRFeature& f, int index, int fallback, int lo, int hi,
                 const std::string& field) const {
    if (index < 0) return fallback;
    if (!f.IsFieldSetAndNotNull(index))
      throw Failure{Here() + ": field \"" + Shown(field) + "\" has no value"};
    const GIntBig v = f.GetFieldAsInteger64(index);
    if (v < lo || v > hi)
      throw Failure{Here() + ": field \"" + Shown(field) + "\" is " + std::to_string(v) +
                    ", not " + std::to_string(lo) + " to " + std::to_string(hi)};
    return static_cast<int>(v);
  }

  void SetUpTransform(OGRFeatureDefn* defn) {
    transform_.reset();
    if (defn->GetGeomFieldCount() == 0) return;
    const OGRSpatialReference* srs = defn->GetGeomFieldDefn(0)->GetSpatialRef();
    if (!srs) return;  // taken as WGS 84 longitude/latitude
    OGRSpatialReference from(*srs), to;
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.importFromEPSG(4326);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (from.IsSame(&to)) return;
    transform_.reset(OGRCreateCoordinateTransformation(&from, &to));
    if (!transform_)
      throw Failure{where_ + ": its coordinate system cannot be transformed to WGS 84" +
                    Detail()};
  }

  void Geometry(const OGRGeometry& g) {
    const OGRwkbGeometryType type = wkbFlatten(g.getGeometryType());
    if (g.IsEmpty()) {
      ++counts_.empty;
      return;
    }
    if (type == wkbPoint || type == wkbMultiPoint) {
      counts_.points += type == wkbPoint ? 1 : static_cast<uint64_t>(g.toMultiPoint()->getNumGeometries());
      return;
    }
    if (OGR_GT_IsCurve(type)) {
      if (type == wkbLineString || type == wkbLinearRing) {
        Line(*g.toSimpleCurve());
      } else {
        std::unique_ptr<OGRLineString> ls(g.toCurve()->CurveToLine());
        Line(*ls);
      }
      return;
    }
    if (OGR_GT_IsSurface(type)) {
      if (type == wkbPolygon || type == wkbTriangle) {
        for (const OGRLinearRing* ring : *g.toPolygon()) Line(*ring);
      } else {
        std::unique_ptr<OGRGeometry> lin(g.getLinearGeometry());
        Geometry(*lin);
      }
      return;
    }
    if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
      for (const OGRGeometry* part : *g.toGeometryCollection()) Geometry(*part);
      return;
    }
    if (OGR_GT_IsSubClassOf(type, wkbPolyhedralSurface)) {
      const OGRPolyhedralSurface* s = g.toPolyhedralSurface();
      for (int i = 0; i < s->getNumGeometries(); ++i) Geometry(*s->getGeometryRef(i));
      return;
    }
    throw Failure{Here() + ": a " + Shown(OGRGeometryTypeToName(type)) + " is not line data"};
  }

  void Line(const OGRSimpleCurve& c) {
    const int n = c.getNumPoints();
    if (n == 0) {
      ++counts_.empty;
      return;
    }
    x_.resize(static_cast<size_t>(n));
    y_.resize(static_cast<size_t>(n));
    const bool measured = c.IsMeasured();
    if (measured) m_.resize(static_cast<size_t>(n));
    c.getPoints(x_.data(), sizeof(double), y_.data(), sizeof(double), nullptr, 0,
                measured ? m_.data() : nullptr, sizeof(double));
    if (transform_) {
      ok_.assign(static_cast<size_t>(n), TRUE);
      if (!transform_->Transform(n, x_.data(), y_.data(), nullptr, ok_.data())) {
        for (int i = 0; i < n; ++i)
          if (!ok_[static_cast<size_t>(i)])
            throw Failure{Here() + ": point " + std::to_string(i + 1) +
                          " cannot be transformed to WGS 84" + Detail()};
        throw Failure{Here() + ": cannot be transformed to WGS 84" + Detail()};
      }
    }
    sink_.Begin(code_);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      const double lon = x_[i], lat = y_[i];
      if (!(std::fabs(lat) <= 90) || !(std::fabs(lon) <= 360)) {
        throw Failure{Here() + ": point " + std::to_string(i + 1) + " (" + Number(lon) + ", " +
                      Number(lat) + ") is out of range (longitude -360 to 360, latitude -90 to " +
                      "90 degrees)"};
      }
      int level = level_;
      if (measured) {
        const double m = m_[i];
        if (m >= 1 && m <= 5 && m == std::floor(m)) level = static_cast<int>(m);
      }
      sink_.Add(RoundToMinutes(lat), NormaliseLongitude(RoundToMinutes(lon)), level);
    }
    sink_.End();
  }

  static std::string Number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
  }

  const OgrSettings& settings_;
  OGRLayer& layer_;
  LineSink& sink_;
  OgrCounts& counts_;
  std::string where_;
  int code_index_ = -1, level_index_ = -1;
  int code_ = 1000, level_ = 1;
  GIntBig feature_ = 0;
  std::unique_ptr<OGRCoordinateTransformation> transform_;
  std::vector<double> x_, y_, m_;
  std::vector<int> ok_;
};

LayerLines::LayerLines(const OgrSettings& settings, OGRLayer& layer, LineSink& sink,
                       OgrCounts& counts)
    : settings_(settings), reader_(std::make_unique<LayerReader>(settings_, layer, sink, counts)) {
  reader_->Start();
}

LayerLines::~LayerLines() = default;

void LayerLines::Read(const OGRFeature& f) { reader_->Feature(f); }

long RoundToMinutes(double degrees) {
  // A double times 60 needs at most 59 significant bits: exact in the
  // 64-bit significand of long double, so the rounding is of the true value.
  return static_cast<long>(std::roundl(static_cast<long double>(degrees) * 60));
}

void StartOgr() {
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALAllRegister();
}

OgrInput::OgrInput(const OgrSettings& settings) : settings_(settings) {
  CPLErrorReset();
  ds_ = GDALOpenEx(settings_.name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr,
                   nullptr);
  if (!ds_) {
    const std::string e = LastOgrError();
    throw Failure{Shown(settings_.name) +
                  ": not line data that tlgmake reads (neither multi-segment text nor a vector " +
                  "data set OGR opens" + (e.empty() ? "" : ": " + e) + ")"};
  }
}

OgrInput::~OgrInput() {
  if (ds_) GDALClose(ds_);
}

std::vector<std::string> OgrInput::Files() const {
  std::vector<std::string> files;
  char** list = GDALGetFileList(ds_);
  for (char** p = list; p && *p; ++p) files.emplace_back(*p);
  CSLDestroy(list);
  return files;
}

OgrCounts OgrInput::Read(LineSink& sink) {
  auto* ds = static_cast<GDALDataset*>(ds_);
  OgrCounts counts;
  std::vector<OGRLayer*> layers;
  if (settings_.layers.empty()) {
    for (int i = 0; i < ds->GetLayerCount(); ++i) layers.push_back(ds->GetLayer(i));
  } else {
    for (const std::string& name : settings_.layers) {
      OGRLayer* l = ds->GetLayerByName(name.c_str());
      if (!l) throw Failure{Shown(settings_.name) + ": no layer \"" + Shown(name) + "\""};
      layers.push_back(l);
    }
  }
  for (OGRLayer* l : layers) LayerReader(settings_, *l, sink, counts).Read();
  return counts;
}
