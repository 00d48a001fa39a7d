#pragma once
// A map data file made through OGR (ogr2ogr -f TLG, or a program's
// CreateLayer and CreateFeature): every feature of every layer created is
// read into lines as tlgmake -o reads an OGR input, with the same settings
// as creation options, so the bytes are those tlgmake writes. The file is
// put in place when the data set is closed, and only when every feature was
// taken; after a feature is refused nothing more is taken and nothing is
// written.
//
// Creation options (of the data set; those marked * also per layer):
//   CODE=N*         header code of each line (6 to 32767, default 1000)
//   LEVEL=N*        level of each point (1 to 5, default 1)
//   CODE_FIELD=F*   integer field giving each feature's header code
//   LEVEL_FIELD=F*  integer field giving each feature's point level
//   LEVELS=AUTO     levels from simplifying each line
//   MAX_LEVEL=N     leave out points above level N (ends are kept)
// An M value of 1 to 5 on a point is its level, as in tlgmake.
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <string>
#include <vector>

#include "gdalplugin/output.h"
#include "tools/tlgmake/line_sink.h"
#include "tools/tlgmake/read_ogr.h"

namespace tlg {

class WriteDataset;

class WriteLayer final : public OGRLayer {
 public:
  WriteLayer(WriteDataset& ds, const char* name, const OGRSpatialReference* srs,
             OgrSettings settings);
  ~WriteLayer() override;

  void ResetReading() override {}
  OGRFeature* GetNextFeature() override { return nullptr; }
  OGRFeatureDefn* GetLayerDefn() override { return defn_; }
  int TestCapability(const char* cap) override;
  OGRErr CreateField(OGRFieldDefn* field, int approx) override;
  OGRErr ICreateFeature(OGRFeature* f) override;

 private:
  WriteDataset& ds_;
  OGRFeatureDefn* defn_;
  OgrSettings settings_;
  std::unique_ptr<LayerLines> lines_;  // made at the first feature
  GIntBig written_ = 0;
};

class WriteDataset final : public GDALDataset, private RecordOutput {
 public:
  // Prepares to write `path` with the data set's creation `options`;
  // nullptr (reported) when an option is wrong or the file cannot be
  // written.
  static WriteDataset* Create(const char* path, CSLConstList options);
  ~WriteDataset() override;  // writes the file unless something failed

  int GetLayerCount() override { return static_cast<int>(layers_.size()); }
  OGRLayer* GetLayer(int i) override;
  int TestCapability(const char* cap) override;

 protected:
  OGRLayer* ICreateLayer(const char* name, OGRSpatialReference* srs, OGRwkbGeometryType type,
                         char** options) override;

 private:
  friend class WriteLayer;
  WriteDataset(std::string path, std::unique_ptr<Output> out, OgrSettings defaults,
               LevelOptions levels);
  void Put(const MapRecord& r) override;
  bool Flush();
  void Finish();

  std::string path_;
  std::unique_ptr<Output> out_;
  OgrSettings defaults_;
  LineSink sink_;
  OgrCounts counts_;
  std::vector<std::unique_ptr<WriteLayer>> layers_;
  std::vector<unsigned char> buf_;
  bool failed_ = false;
};

}  // namespace tlg
