/*
 * Reads vector data through GDAL/OGR and passes each line, ring and point to a LineSink as a
 * segment in whole minutes of WGS 84. OgrInput opens a dataset and picks its layers or an SQL
 * result; a LayerReader per layer then fetches the features, takes header code and level from
 * fields, and unfolds each geometry until Points transforms and emits plain coordinates.
 * LayerLines drives the same reader with features its caller fetched. GDAL's errors are noticed
 * through a global counter: code takes a mark from OgrFailures before a call and compares after
 * it. StartOgr has to run first, because it installs the handler that counts.
 */
#include "tools/tlgmake/read_ogr.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_http.h>
#include <cpl_string.h>
#include <cpl_vsi_virtual.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tools/tlgmake/degrees.h"
#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/progress.h"

namespace {

// Every failure OGR reports, counted as it happens: a later warning or a
// reset of GDAL's last error cannot hide one.
struct FailureLog {
  // Only ever grows, while recent drops its oldest entries; the difference from an earlier value
  // is the number of failures since then.
  uint64_t count = 0;
  std::vector<std::string> recent;  // the messages, at most kKept
  static constexpr size_t kKept = 64;
};
// CPLPushErrorHandler installs a handler for the calling thread, so marks work for GDAL calls made
// on the thread that ran StartOgr.
FailureLog g_failures;
uint64_t g_warnings = 0;
std::string g_last_warning;

void CPL_STDCALL OnOgrMessage(CPLErr cls, CPLErrorNum, const char* msg) {
  if (cls == CE_Warning) {
    ++g_warnings;
    g_last_warning = msg ? msg : "";
  }
  // Debug messages rank below CE_Failure and end here, as do the warnings noted above.
  if (cls < CE_Failure) return;
  ++g_failures.count;
  if (g_failures.recent.size() == FailureLog::kKept)
    g_failures.recent.erase(g_failures.recent.begin());
  g_failures.recent.emplace_back(msg ? msg : "");
}

// Messages quote what they are about at most this long.
std::string Quoted(const std::string& s) {
  constexpr size_t kMax = 60;
  return Shown(s.size() <= kMax ? s : s.substr(0, kMax) + "...");
}

// GDAL's network file systems, closed without --allow-remote.
constexpr const char* kRemotePrefixes[] = {
    "/vsicurl/",  "/vsicurl_streaming/", "/vsis3/",      "/vsis3_streaming/", "/vsigs/",
    "/vsigs_streaming/", "/vsiaz/",      "/vsiaz_streaming/", "/vsiadls/", "/vsioss/",
    "/vsioss_streaming/", "/vsiswift/",  "/vsiswift_streaming/", "/vsiwebhdfs/", "/vsihdfs/",
};
constexpr const char* kRemoteClosed = "network access is closed (--allow-remote opens it)";

// Stands in for a network file system and refuses every open and stat. The refusal goes through
// CPLError, so it is counted like any other failure and its text can reach the user.
class ClosedFileSystem : public VSIFilesystemHandler {
 public:
  VSIVirtualHandle* Open(const char* name, const char*, bool, CSLConstList) override {
    CPLError(CE_Failure, CPLE_AppDefined, "%s: %s", name, kRemoteClosed);
    errno = EACCES;
    return nullptr;
  }
  int Stat(const char* name, VSIStatBufL*, int) override {
    CPLError(CE_Failure, CPLE_AppDefined, "%s: %s", name, kRemoteClosed);
    errno = EACCES;
    return -1;
  }
};

CPLHTTPResult* RefuseFetch(const char* url, CSLConstList, GDALProgressFunc, void*,
                           CPLHTTPFetchWriteFunc, void*, void*) {
  CPLError(CE_Failure, CPLE_AppDefined, "%s: %s", url, kRemoteClosed);
  // The caller frees the result with CPLHTTPDestroyResult, so it and its error text must come from
  // GDAL's allocator. Zeroing leaves it with no data and no headers.
  auto* r = static_cast<CPLHTTPResult*>(CPLCalloc(1, sizeof(CPLHTTPResult)));
  r->nStatus = 1;
  r->pszErrBuf = CPLStrdup(kRemoteClosed);
  return r;
}

struct FeatureDeleter {
  void operator()(OGRFeature* f) const { OGRFeature::DestroyFeature(f); }
};

// A whole number in a field of any type, or why it is none.
bool WholeNumber(const OGRFeature& f, int index, OGRFieldType type, GIntBig* out,
                 std::string* shown) {
  // Returns true without filling shown, which callers need only on a refusal.
  if (type == OFTInteger || type == OFTInteger64) {
    *out = f.GetFieldAsInteger64(index);
    return true;
  }
  if (type == OFTReal) {
    const double v = f.GetFieldAsDouble(index);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    *shown = buf;
    // The negated comparison also refuses NaN, and the limit makes the cast below fit. 7.0 is
    // taken as 7; 7.5 is refused.
    if (!(std::fabs(v) < 1e9) || v != std::floor(v)) return false;
    *out = static_cast<GIntBig>(v);
    return true;
  }
  const std::string s = f.GetFieldAsString(index);
  // Filled before parsing, so that each refusal below can quote the text.
  shown->assign(1, '"');
  shown->append(Quoted(s));
  shown->push_back('"');
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  std::string_view t(s.data() + b, e - b + 1);
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // Nine digits at most keep v below 1e9, so no overflow check is needed. " -12 " gives -12;
  // "12.0" and a lone sign are refused.
  if (t.empty() || t.size() > 9) return false;
  GIntBig v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = negative ? -v : v;
  return true;
}

}  // namespace

// Reads one layer.
class LayerReader {
 public:
  // Keeps references, so settings, layer, sink and counts have to outlive the reader. filter tells
  // whether Read applies --where and --spat to the layer and removes them afterwards.
  LayerReader(const OgrSettings& settings, OGRLayer& layer, LineSink& sink, OgrCounts& counts,
              bool filter)
      : settings_(settings), layer_(layer), sink_(sink), counts_(counts), filter_(filter) {}

  // Looks up the fields and sets up the transformation.
  void Start() {
    // Set first, because the lookups below quote it in their failures.
    where_ = Shown(settings_.name) + ": layer " + Shown(layer_.GetName());
    OGRFeatureDefn* defn = layer_.GetLayerDefn();
    code_index_ = FieldIndex(defn, settings_.code_field, &code_type_);
    level_index_ = FieldIndex(defn, settings_.level_field, &level_type_);
    // Used for features without a geometry. Unless both fields exist and are integers, the indices
    // stay -1 and such features are only counted as empty.
    const int lat = defn->GetFieldIndex("lat_min"), lon = defn->GetFieldIndex("lon_min");
    if (lat >= 0 && lon >= 0 && IsInteger(defn, lat) && IsInteger(defn, lon)) {
      lat_index_ = lat;
      lon_index_ = lon;
    }
    SetUpTransform(defn);
  }

  // One feature of the layer.
  void Feature(const OGRFeature& f, uint64_t warned) {
    // Set before anything can throw, since Here() names the feature by it.
    feature_ = f.GetFID();
    // Code and level are checked before the geometry, so a bad field value is a failure even in a
    // feature that has nothing to draw.
    code_ = FieldValue(f, code_index_, code_type_, settings_.code, 6, 32767, settings_.code_field);
    level_ = FieldValue(f, level_index_, level_type_, settings_.level, 1, 5, settings_.level_field);
    const OGRGeometry* g = f.GetGeometryRef();
    if (!g && lat_index_ >= 0 && f.IsFieldSetAndNotNull(lat_index_) &&
        f.IsFieldSetAndNotNull(lon_index_)) {
      LoneHeader(f);
      return;
    }
    // warned is the warning count from before the feature was fetched. A missing geometry together
    // with a new warning is treated as unreadable data, not as an empty feature.
    if (!g && g_warnings != warned)
      throw Failure{Here() + ": its geometry cannot be read (" + Shown(g_last_warning) + ")"};
    if (!g || g->IsEmpty()) {
      ++counts_.empty;
      return;
    }
    Geometry(*g, 0);
  }
  // Passes the present count, so warnings raised while the caller fetched the feature play no
  // part.
  void Feature(const OGRFeature& f) { Feature(f, g_warnings); }

  void Read() {
    Start();
    if (filter_ && !settings_.where.empty()) {
      // The return code and the counter are both consulted: a driver may report a failure and
      // still return success.
      const uint64_t mark = OgrFailures();
      if (layer_.SetAttributeFilter(settings_.where.c_str()) != OGRERR_NONE ||
          OgrFailures() != mark)
        throw Failure{where_ + ": --where " + Quoted(settings_.where) + " is not a valid filter" +
                      Detail(mark)};
    }
    if (filter_ && settings_.spat) {
      // The box goes to GDAL as given, ahead of any transformation, so its corners are in the
      // layer's own coordinate system.
      const double* b = settings_.spat_box;
      layer_.SetSpatialFilterRect(b[0], b[1], b[2], b[3]);
    }
    layer_.ResetReading();
    // FALSE asks for a count only if it is cheap; a negative answer means unknown and is shown as
    // a total of 0.
    const GIntBig total = layer_.GetFeatureCount(FALSE);
    uint64_t count = 0;
    for (;;) {
      // True for every 1024th feature, which keeps the cost of progress low.
      if ((++count & 1023) == 0)
        if (Progress* p = Progress::Current())
          p->Show(where_, count, total > 0 ? static_cast<uint64_t>(total) : 0);
      // Taken anew for each feature. GetNextFeature returns null at the end of the layer and on an
      // error alike, and only the counter tells the two apart.
      const uint64_t mark = OgrFailures(), warned = g_warnings;
      std::unique_ptr<OGRFeature, FeatureDeleter> f(layer_.GetNextFeature());
      if (OgrFailures() != mark) {
        // A filter that the driver takes but cannot run fails at the start.
        if (!read_any_ && filter_ && !settings_.where.empty())
          throw Failure{where_ + ": cannot be read with --where " + Quoted(settings_.where) +
                        Detail(mark)};
        throw Failure{where_ +
                      (f ? ", feature " + std::to_string(static_cast<long long>(f->GetFID()))
                         : ", after feature " + std::to_string(static_cast<long long>(feature_))) +
                      ": cannot be read" + Detail(mark)};
      }
      if (!f) break;
      read_any_ = true;
      Feature(*f, warned);
    }
    // The layer belongs to the dataset and may be read again, for instance when --layer names it
    // twice, so no filter is left on it.
    if (filter_) {
      layer_.SetAttributeFilter(nullptr);
      layer_.SetSpatialFilter(nullptr);
    }
  }

 private:
  static bool IsInteger(OGRFeatureDefn* defn, int i) {
    const OGRFieldType t = defn->GetFieldDefn(i)->GetType();
    return t == OFTInteger || t == OFTInteger64;
  }
  // The first failure since mark in brackets, ready to append to a message, or nothing if GDAL
  // reported none.
  static std::string Detail(uint64_t mark) {
    const std::string e = OgrFailureSince(mark);
    return e.empty() ? "" : " (" + Shown(e) + ")";
  }
  std::string Here() const {
    return where_ + ", feature " + std::to_string(static_cast<long long>(feature_));
  }

  int FieldIndex(OGRFeatureDefn* defn, const std::string& field, OGRFieldType* type) {
    // -1 makes FieldValue return the setting's fallback.
    if (field.empty()) return -1;
    const int i = defn->GetFieldIndex(field.c_str());
    if (i < 0) throw Failure{where_ + ": no field \"" + Shown(field) + "\""};
    *type = defn->GetFieldDefn(i)->GetType();
    // Strings pass because WholeNumber can parse them. Other types, such as dates and lists, are
    // refused here, before any feature is read.
    if (*type != OFTInteger && *type != OFTInteger64 && *type != OFTReal && *type != OFTString)
      throw Failure{where_ + ": field \"" + Shown(field) + "\" holds no numbers"};
    return i;
  }

  int FieldValue(const OGRFeature& f, int index, OGRFieldType type, int fallback, int lo, int hi,
                 const std::string& field) const {
    if (index < 0) return fallback;
    // The fallback is for a field that was not asked for; a null in a named field is a failure.
    if (!f.IsFieldSetAndNotNull(index))
      throw Failure{Here() + ": field \"" + Shown(field) + "\" has no value"};
    GIntBig v = 0;
    std::string shown;
    if (!WholeNumber(f, index, type, &v, &shown))
      throw Failure{Here() + ": field \"" + Shown(field) + "\" is " + shown +
                    ", not a whole number"};
    // Compared in 64 bits, before narrowing to int, so a huge value cannot wrap into the range.
    if (v < lo || v > hi)
      throw Failure{Here() + ": field \"" + Shown(field) + "\" is " + std::to_string(v) +
                    ", not " + std::to_string(lo) + " to " + std::to_string(hi)};
    return static_cast<int>(v);
  }

  void Srs(const std::string& text, const char* option, OGRSpatialReference& srs) {
    if (srs.SetFromUserInput(text.c_str()) != OGRERR_NONE)
      throw Failure{where_ + ": " + option + " " + Quoted(text) +
                    " is not a coordinate system GDAL knows"};
  }

  void SetUpTransform(OGRFeatureDefn* defn) {
    // A null transform_ tells Points that the coordinates already count as WGS 84 degrees; the
    // three early returns below leave it null.
    transform_.reset();
    bound_ = 0;
    unnamed_ = false;
    if (defn->GetGeomFieldCount() == 0) return;
    // The first geometry field, the same one GetGeometryRef reads in Feature.
    const OGRSpatialReference* named = defn->GetGeomFieldDefn(0)->GetSpatialRef();
    // A GeoPackage's stand-ins for "none" are none.
    if (named && named->GetName() && std::strncmp(named->GetName(), "Undefined ", 10) == 0)
      named = nullptr;
    OGRSpatialReference from;
    // --a_srs overrides what the layer says, while --s_srs only fills in for a layer that names no
    // system.
    if (!settings_.assigned_srs.empty()) {
      Srs(settings_.assigned_srs, "--a_srs", from);
    } else if (named) {
      from = *named;
    } else if (!settings_.source_srs.empty()) {
      Srs(settings_.source_srs, "--s_srs", from);
    } else {
      unnamed_ = true;
      return;  // taken as WGS 84 longitude/latitude
    }
    OGRSpatialReference to;
    // EPSG:4326 officially puts latitude first. This order on both sides keeps x as longitude and
    // y as latitude, as Points expects.
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.importFromEPSG(4326);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (from.IsSame(&to)) return;
    const uint64_t mark = OgrFailures();
    transform_.reset(OGRCreateCoordinateTransformation(&from, &to));
    if (!transform_)
      throw Failure{where_ + ": its coordinate system cannot be transformed to WGS 84" +
                    Detail(mark)};
    // In the units of the source system, because Points compares the coordinates before they are
    // transformed. The argument that is 0 marks the unit that does not apply.
    bound_ = from.IsGeographic() ? CoordinateBound(0, from.GetAngularUnits())
                                 : CoordinateBound(from.GetLinearUnits(), 0);
  }

  void Geometry(const OGRGeometry& g, int depth) {
    // Bounds the recursion, so that deeply nested collections end in a message and not in a stack
    // overflow.
    if (depth > 64) throw Failure{Here() + ": geometry nested more than 64 deep"};
    // Flattening drops the Z and M variants, so a PointZM compares equal to wkbPoint.
    const OGRwkbGeometryType type = wkbFlatten(g.getGeometryType());
    if (g.IsEmpty()) {
      ++counts_.empty;
      return;
    }
    if (type == wkbPoint) {
      const OGRPoint& p = *g.toPoint();
      x_.assign(1, p.getX());
      y_.assign(1, p.getY());
      // Passed as unmeasured, so a point takes its level from the feature even if it has an M
      // value.
      Points(1, false);
      return;
    }
    if (OGR_GT_IsCurve(type)) {
      if (type == wkbLineString || type == wkbLinearRing) {
        Line(*g.toSimpleCurve());
      } else {
        // Arcs become runs of short straight pieces. CurveToLine makes a new object, which is
        // owned and freed here.
        std::unique_ptr<OGRLineString> ls(g.toCurve()->CurveToLine());
        Line(*ls);
      }
      return;
    }
    // A polyhedral surface or TIN: its polygons or triangles, each ring a line.
    if (OGR_GT_IsSubClassOf(type, wkbPolyhedralSurface)) {
      const OGRPolyhedralSurface* s = g.toPolyhedralSurface();
      for (int i = 0; i < s->getNumGeometries(); ++i) Geometry(*s->getGeometryRef(i), depth + 1);
      return;
    }
    // Tested before wkbCurvePolygon, of which GDAL counts plain polygons as a subtype. Outer and
    // inner rings are treated alike.
    if (type == wkbPolygon || type == wkbTriangle) {
      for (const OGRLinearRing* ring : *g.toPolygon()) Line(*ring);
      return;
    }
    if (OGR_GT_IsSubClassOf(type, wkbCurvePolygon)) {
      // Back through Geometry, because a ring here may hold arcs that have to be straightened
      // first.
      for (const OGRCurve* ring : *g.toCurvePolygon()) Geometry(*ring, depth + 1);
      return;
    }
    // Covers the multi types too, which GDAL counts as kinds of collection.
    if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
      for (const OGRGeometry* part : *g.toGeometryCollection()) Geometry(*part, depth + 1);
      return;
    }
    throw Failure{Here() + ": a " + Shown(OGRGeometryTypeToName(type)) + " is not line data"};
  }

  // Emits a segment of one point from the integer fields. They already hold whole minutes, so
  // there is no transformation or rounding; the limits are 90 * 60 = 5400 and 180 * 60 = 10800.
  void LoneHeader(const OGRFeature& f) {
    const GIntBig lat = f.GetFieldAsInteger64(lat_index_), lon = f.GetFieldAsInteger64(lon_index_);
    if (lat < -5400 || lat > 5400 || lon < -10800 || lon > 10800)
      throw Failure{Here() + ": lat_min " + std::to_string(lat) + ", lon_min " +
                    std::to_string(lon) + " is out of range (-5400 to 5400, -10800 to 10800 " +
                    "minutes)"};
    sink_.Begin(code_);
    sink_.Add(static_cast<long>(lat), static_cast<long>(lon), level_);
    sink_.End();
  }

  void Line(const OGRSimpleCurve& c) {
    const int n = c.getNumPoints();
    if (n == 0) {
      ++counts_.empty;
      return;
    }
    // The vectors are members so that their storage is reused from line to line. m_ is refilled
    // only for a measured line and must not be read otherwise.
    x_.resize(static_cast<size_t>(n));
    y_.resize(static_cast<size_t>(n));
    const bool measured = c.IsMeasured();
    if (measured) m_.resize(static_cast<size_t>(n));
    c.getPoints(x_.data(), sizeof(double), y_.data(), sizeof(double), nullptr, 0,
                measured ? m_.data() : nullptr, sizeof(double));
    Points(static_cast<size_t>(n), measured);
  }

  // The points in x_, y_ (and m_) as one line.
  void Points(size_t n, bool measured) {
    if (transform_) {
      // Far beyond the source system's extent, a transformation can take
      // minutes or never end: such points are refused before it.
      for (size_t i = 0; i < n; ++i)
        if (!(std::fabs(x_[i]) <= bound_) || !(std::fabs(y_[i]) <= bound_))
          throw Failure{Here() + ": point " + std::to_string(i + 1) + " (" + Number(x_[i]) + ", " +
                        Number(y_[i]) + ") is far outside its coordinate system's extent"};
      ok_.assign(n, TRUE);
      const uint64_t mark = OgrFailures();
      // Works in place, so x_ and y_ hold degrees afterwards. On failure ok_ tells which point was
      // at fault; its coordinates may be overwritten by then, so the message gives only its
      // number, counted from 1.
      if (!transform_->Transform(static_cast<int>(n), x_.data(), y_.data(), nullptr, ok_.data())) {
        for (size_t i = 0; i < n; ++i)
          if (!ok_[i])
            throw Failure{Here() + ": point " + std::to_string(i + 1) +
                          " cannot be transformed to WGS 84" + Detail(mark)};
        throw Failure{Here() + ": cannot be transformed to WGS 84" + Detail(mark)};
      }
    }
    // Comes after the transformation of the whole line, so a point refused there leaves no segment
    // begun in the sink.
    sink_.Begin(code_);
    for (size_t i = 0; i < n; ++i) {
      const double lon = x_[i], lat = y_[i];
      // Written as negated comparisons so that NaN is refused as well.
      if (!(std::fabs(lat) <= 90) || !(std::fabs(lon) <= 360)) {
        throw Failure{Here() + ": point " + std::to_string(i + 1) + " (" + Number(lon) + ", " +
                      Number(lat) + ") is out of range (longitude -360 to 360, latitude -90 to " +
                      "90 degrees)" +
                      (unnamed_ ? "; the layer names no coordinate system (--s_srs gives one)"
                                : "")};
      }
      int level = level_;
      if (measured) {
        const double m = m_[i];
        // An M of 3 sets level 3 for this point alone; 2.5, 0, 7 or NaN keep the feature's level.
        if (m >= 1 && m <= 5 && m == std::floor(m)) level = static_cast<int>(m);
      }
      // Rounded first, then brought into range: 190.5 degrees is 11430 minutes and becomes -10170.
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
  bool filter_;
  // Tells a --where that fails on the very first fetch from a fault further into the layer.
  bool read_any_ = false;
  std::string where_;
  int code_index_ = -1, level_index_ = -1, lat_index_ = -1, lon_index_ = -1;
  OGRFieldType code_type_ = OFTInteger, level_type_ = OFTInteger;
  int code_ = 1000, level_ = 1;
  GIntBig feature_ = 0;
  std::unique_ptr<OGRCoordinateTransformation> transform_;
  // Meaningful only while transform_ is set.
  double bound_ = 0;
  bool unnamed_ = false;
  std::vector<double> x_, y_, m_;
  std::vector<int> ok_;
};

namespace {

// Gives an SQL result back to its dataset when the scope ends, also when an exception passes
// through. The dataset must still be open then.
struct SqlResult {
  GDALDataset* ds;
  OGRLayer* layer;
  ~SqlResult() {
    if (layer) ds->ReleaseResultSet(layer);
  }
};

// Collects the paths that may be real files behind a GDAL name by peeling off one "/vsi.../"
// prefix per call. "/vsizip//data/b.zip/c.shp" becomes "/data/b.zip/c.shp" and yields that path,
// "/data" and "/data/b.zip". Nothing is checked for existence here, and depth bounds the
// recursion.
void AddCandidates(const std::string& name, std::vector<std::string>& out, int depth) {
  if (depth > 8 || name.empty()) return;
  if (name.rfind("/vsistdin", 0) == 0) {
    out.push_back("-");
    return;
  }
  if (name.rfind("/vsi", 0) == 0) {
    const size_t slash = name.find('/', 4);
    if (slash == std::string::npos) return;
    std::string rest = name.substr(slash + 1);
    // The offset and size come before the comma: "/vsisubfile/100_200,/data/x" leaves "/data/x".
    if (name.rfind("/vsisubfile/", 0) == 0) {
      const size_t comma = rest.find(',');
      if (comma == std::string::npos) return;
      rest = rest.substr(comma + 1);
    }
    // Braces enclose the archive's own name, so "/vsizip/{a.zip}/b.shp" leads to "a.zip"; what
    // follows them lies inside the archive and is dropped.
    if (!rest.empty() && rest[0] == '{') {
      const size_t close = rest.find('}');
      if (close != std::string::npos) {
        AddCandidates(rest.substr(1, close - 1), out, depth + 1);
        return;
      }
    }
    AddCandidates(rest, out, depth + 1);
    return;
  }
  // The name itself, and every leading part that names a file (the archive
  // of a path inside it).
  out.push_back(name);
  // Starts at 1 so that an absolute path does not yield an empty name.
  for (size_t slash = name.find('/', 1); slash != std::string::npos;
       slash = name.find('/', slash + 1))
    out.push_back(name.substr(0, slash));
  // "DRIVER:path" and "DRIVER:path:layer" forms.
  for (size_t colon = name.find(':'); colon != std::string::npos;
       colon = name.find(':', colon + 1))
    AddCandidates(name.substr(colon + 1), out, depth + 1);
}

}  // namespace

// Start runs here, so an unknown field or coordinate system throws from the constructor, before
// the first Read. No filter is applied: the caller fetches the features and decides which to pass.
LayerLines::LayerLines(const OgrSettings& settings, OGRLayer& layer, LineSink& sink,
                       OgrCounts& counts)
    : settings_(settings),
      reader_(std::make_unique<LayerReader>(settings_, layer, sink, counts, false)) {
  reader_->Start();
}

// Defined where LayerReader is complete, as deleting it through a unique_ptr requires.
LayerLines::~LayerLines() = default;

void LayerLines::Read(const OGRFeature& f) { reader_->Feature(f); }

// An option counts as given when its setting is not empty, so one given an empty value is not
// listed.
std::vector<std::string> OgrOnlySettings(const OgrSettings& s) {
  std::vector<std::string> given;
  if (!s.code_field.empty()) given.push_back("--code-field");
  if (!s.level_field.empty()) given.push_back("--level-field");
  if (!s.layers.empty()) given.push_back("--layer");
  if (!s.where.empty()) given.push_back("--where");
  if (!s.sql.empty()) given.push_back("--sql");
  if (s.spat) given.push_back("--spat");
  if (!s.source_srs.empty()) given.push_back("--s_srs");
  if (!s.assigned_srs.empty()) given.push_back("--a_srs");
  if (!s.open_options.empty()) given.push_back("--oo");
  return given;
}

double CoordinateBound(double metres_per_unit, double radians_per_unit) {
  constexpr double kMetres = 1e9;      // 25 times round the Earth
  constexpr double kRadians = 200.0;   // some 30 turns
  // A degree is about 0.0174533 radians, which gives a bound of some 11459 degrees; a foot of
  // 0.3048 m gives about 3.28e9 feet. With neither unit known, the bound is 1e9.
  if (radians_per_unit > 0) return kRadians / radians_per_unit;
  return metres_per_unit > 0 ? kMetres / metres_per_unit : kMetres;
}

// Halves go away from zero: 10.125 degrees is 607.5 minutes and gives 608, and -10.125 gives -608.
// Callers check the range first, so the cast fits.
long RoundToMinutes(double degrees) {
  // A double times 60 needs at most 59 significant bits: exact in the
  // 64-bit significand of long double, so the rounding is of the true value.
  return static_cast<long>(std::roundl(static_cast<long double>(degrees) * 60));
}

uint64_t OgrFailures() { return g_failures.count; }

// Returns the earliest message after the mark, since later ones are often consequences of it. With
// 100 failures, 64 messages kept and a mark of 97, back is 3 and index 61 holds the 98th. If the
// wanted message has been dropped, the oldest one kept is returned.
std::string OgrFailureSince(uint64_t since) {
  const uint64_t have = g_failures.recent.size();
  if (g_failures.count <= since) return "";
  const uint64_t back = g_failures.count - since;  // failures since the mark
  const uint64_t first = back >= have ? 0 : have - back;
  return have ? g_failures.recent[first] : "";
}

// Only the first call has an effect, so its allow_remote holds for the rest of the process.
void StartOgr(bool allow_remote) {
  static bool started = false;
  if (started) return;
  started = true;
  // Installed before the drivers are registered, so failures while they load are counted too.
  CPLPushErrorHandler(OnOgrMessage);
  GDALAllRegister();
  if (!allow_remote) {
    // The handlers replaced stay reachable (GDAL does not free them).
    static auto* replaced = new std::vector<VSIFilesystemHandler*>;
    for (const char* prefix : kRemotePrefixes) {
      // The old handler has to be fetched before InstallHandler puts the new one in its place.
      replaced->push_back(VSIFileManager::GetHandler(prefix));
      VSIFileManager::InstallHandler(prefix, new ClosedFileSystem);
    }
    // Covers drivers that fetch through CPLHTTPFetch and not through a virtual file system.
    CPLHTTPPushFetchCallback(RefuseFetch, nullptr);
  }
}

// Returns null and does not throw when nothing can open the input; why then holds the first
// failure, or is empty if GDAL reported none.
std::unique_ptr<OgrInput> OgrInput::Open(const OgrSettings& settings, std::string* why) {
  const std::string name = settings.name == "-" ? "/vsistdin/" : settings.name;
  char** options = nullptr;
  // CSLAddString may move the list, so its result replaces the pointer each time.
  for (const std::string& o : settings.open_options) options = CSLAddString(options, o.c_str());
  const uint64_t mark = OgrFailures();
  void* ds = GDALOpenEx(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, options, nullptr);
  CSLDestroy(options);
  if (!ds) {
    *why = OgrFailureSince(mark);
    return nullptr;
  }
  return std::unique_ptr<OgrInput>(new OgrInput(settings, ds));
}

OgrInput::~OgrInput() {
  if (ds_) GDALClose(ds_);
}

std::vector<std::string> OgrInput::Files() const {
  std::vector<std::string> files;
  // The list belongs to the caller and may be null, which the loop and CSLDestroy both accept.
  char** list = GDALGetFileList(ds_);
  for (char** p = list; p && *p; ++p) files.emplace_back(*p);
  CSLDestroy(list);
  return files;
}

OgrCounts OgrInput::Read(LineSink& sink) {
  auto* ds = static_cast<GDALDataset*>(ds_);
  OgrCounts counts;
  if (!settings_.sql.empty()) {
    if (!settings_.layers.empty())
      throw Failure{Shown(settings_.name) + ": --sql and --layer cannot go together"};
    const uint64_t mark = OgrFailures();
    SqlResult result{ds, ds->ExecuteSQL(settings_.sql.c_str(), nullptr, nullptr)};
    // A statement that yields no rows to read also gives a null layer, even without an error.
    if (!result.layer || OgrFailures() != mark) {
      const std::string e = OgrFailureSince(mark);
      throw Failure{Shown(settings_.name) + ": --sql " + Quoted(settings_.sql) +
                    " gives no layer" + (e.empty() ? "" : " (" + Shown(e) + ")")};
    }
    if (result.layer->GetLayerDefn()->GetGeomFieldCount() == 0)
      throw Failure{Shown(settings_.name) + ": --sql " + Quoted(settings_.sql) +
                    " gives no geometry"};
    LayerReader(settings_, *result.layer, sink, counts, true).Read();
    return counts;
  }
  std::vector<OGRLayer*> layers;
  if (settings_.layers.empty()) {
    for (int i = 0; i < ds->GetLayerCount(); ++i) {
      OGRLayer* l = ds->GetLayer(i);
      // Without --layer, a table lacking geometry is noted and passed over; a table named with
      // --layer is a failure below.
      if (l->GetLayerDefn()->GetGeomFieldCount() == 0) counts.tables.emplace_back(l->GetName());
      else layers.push_back(l);
    }
  } else {
    // All names are looked up before any layer is read, so a misspelt last name fails with the
    // sink still untouched.
    for (const std::string& name : settings_.layers) {
      OGRLayer* l = ds->GetLayerByName(name.c_str());
      if (!l) throw Failure{Shown(settings_.name) + ": no layer \"" + Shown(name) + "\""};
      if (l->GetLayerDefn()->GetGeomFieldCount() == 0)
        throw Failure{Shown(settings_.name) + ": layer " + Shown(name) +
                      " has no geometry: a table, not line data"};
      layers.push_back(l);
    }
  }
  // A fresh reader per layer keeps fields and transformation apart, while counts adds up over all
  // of them.
  for (OGRLayer* l : layers) LayerReader(settings_, *l, sink, counts, true).Read();
  return counts;
}

std::vector<std::string> FilesBehind(const std::string& gdal_name) {
  std::vector<std::string> candidates, files;
  AddCandidates(gdal_name, candidates, 0);
  for (const std::string& c : candidates) {
    if (c == "-") {
      files.push_back(c);
      continue;
    }
    struct stat st {};
    // Leading directories such as "/data" fall out here, but the name exactly as given may be a
    // directory, since some formats are one.
    if (stat(c.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || c == gdal_name))
      files.push_back(c);
  }
  return files;
}
