#pragma once
// A map data file opened as an OGR data set: one layer in WGS 84
// longitude/latitude, named as tlgmake --to names its layer; one feature
// per segment (its header record and the point records after it), the
// header's detail code in the integer field "code". A segment of several records is a LineString M, each point's M
// its level (0 for the header's own point); a segment of one record is a
// Point M. Records before the first header form a feature of their own
// whose "code" is null. Features are numbered from 1 in file order.
//
// The file is read as it is needed: features in order as they are asked
// for, and, for the feature count, the extent or a feature by number, one
// pass that notes where every 64th feature starts. Every record read is
// checked as tlgmake --to-text checks it; the first implausible one is
// reported as a GDAL error and ends the reading.
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/map_reader.h"

namespace tlg {

// The bytes of a GDAL file (a real or a virtual one) as a map reader's
// source. Owns the file.
class VsiSource : public MapSource {
 public:
  explicit VsiSource(VSILFILE* fp) : fp_(fp) {}
  ~VsiSource() override;
  VsiSource(const VsiSource&) = delete;
  VsiSource& operator=(const VsiSource&) = delete;
  long Read(void* buf, size_t n) override;
  bool Seek(uint64_t offset) override;

 private:
  VSILFILE* fp_;
};

class Layer final : public OGRLayer, public OGRGetNextFeatureThroughRaw<Layer> {
  DEFINE_GET_NEXT_FEATURE_THROUGH_RAW(Layer)

 public:
  // Reads through `reader` (open at the file's start); `source`, when set,
  // is what it reads. `shown` names the file in messages.
  Layer(const std::string& name, std::string shown, std::unique_ptr<MapSource> source,
        std::unique_ptr<MapReader> reader);
  ~Layer() override;

  void ResetReading() override;
  OGRFeature* GetNextRawFeature();
  OGRFeature* GetFeature(GIntBig fid) override;
  OGRErr SetNextByIndex(GIntBig index) override;
  GIntBig GetFeatureCount(int force) override;
  OGRErr GetExtent(OGREnvelope* extent, int force) override;
  OGRErr GetExtent(int field, OGREnvelope* extent, int force) override {
    return OGRLayer::GetExtent(field, extent, force);
  }
  OGRFeatureDefn* GetLayerDefn() override { return defn_; }
  int TestCapability(const char* cap) override;

  // Every how many features the index notes a start.
  static constexpr GIntBig kStride = 64;

 private:
  bool NextRecord(MapRecord& r);
  bool SeekRecord(uint64_t index);
  // These two report running out of memory as a GDAL error.
  OGRFeature* ReadSegment(GIntBig fid);
  bool BuildIndex();
  OGRFeature* ReadSegmentOrThrow(GIntBig fid);
  bool BuildIndexOrThrow();
  bool SkipSegment();
  bool Locate(GIntBig fid, uint64_t& record);
  void Fail(const std::string& message);

  OGRFeatureDefn* defn_;
  OGRSpatialReference* srs_;
  std::string shown_;
  std::unique_ptr<MapSource> source_;
  std::unique_ptr<MapReader> reader_;

  // Where the reader stands: the number of the next record it gives.
  uint64_t at_ = 0;
  MapRecord ahead_{};         // a record read and given back
  bool have_ahead_ = false;
  bool failed_ = false;       // an implausible record or a read error
  // Sequential reading: the next feature and its first record.
  GIntBig next_fid_ = 1;
  uint64_t next_record_ = 0;
  bool placed_ = true;        // the reader stands at next_record_

  // The index, once built.
  bool indexed_ = false;
  bool index_failed_ = false;
  std::vector<uint64_t> starts_;  // first record of features 1, 1 + kStride, ...
  GIntBig count_ = 0;
  OGREnvelope extent_;
  std::vector<OGRRawPoint> xy_;
  std::vector<double> m_;
};

class Dataset final : public GDALDataset {
 public:
  explicit Dataset(std::unique_ptr<Layer> layer) : layer_(std::move(layer)) {}
  int GetLayerCount() override { return 1; }
  OGRLayer* GetLayer(int i) override { return i == 0 ? layer_.get() : nullptr; }
  int TestCapability(const char*) override { return FALSE; }

 private:
  std::unique_ptr<Layer> layer_;
};

// Opens `path` (a file name or a GDAL virtual file name) for reading;
// nullptr, with a GDAL error, when it cannot be read.
GDALDataset* OpenMap(const std::string& path);

}  // namespace tlg
