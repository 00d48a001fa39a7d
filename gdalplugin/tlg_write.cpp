/*
 * Gathers the features of one or more OGR layers into a single map data file. Each layer passes
 * its features to a LayerLines, which works with the data set's one sink; records come back
 * through Put, are encoded into a buffer and go on to the Output in blocks. The layers share the
 * sink, the counts and failed_, so a refusal in one layer stops the others. The target is settled
 * in Finish, which the data set's destructor calls.
 */
#include "gdalplugin/tlg_write.h"

#include <cpl_error.h>
#include <cpl_string.h>

#include <new>

#include "tools/tlgmake/errors.h"

namespace tlg {
namespace {

constexpr size_t kBuffer = 1 << 16;

// A whole number from `lo` to `hi`, digits only; false (reported) otherwise.
bool Number(const char* option, const char* text, int lo, int hi, int& out) {
  long v = 0;
  bool ok = text[0] != '\0';
  for (const char* p = text; *p && ok; ++p) {
    // At most six digits are taken, so the value stays below 1000000 and cannot overflow. Signs
    // and spaces are refused, but leading zeros pass: "007" gives 7.
    if (*p < '0' || *p > '9' || p - text >= 6) ok = false;
    else v = v * 10 + (*p - '0');
  }
  if (!ok || v < lo || v > hi) {
    CPLError(CE_Failure, CPLE_IllegalArg, "TLG: %s wants a whole number from %d to %d, not \"%s\"",
             option, lo, hi, Shown(text).c_str());
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

// The code and level settings of `options` over `s`; false (reported) when
// one is wrong.
bool FeatureSettings(CSLConstList options, OgrSettings& s) {
  // Overwrites only the settings that are named, so the caller decides what the others start from.
  // Field names are taken unchecked, since the layer's fields do not exist yet at this point.
  if (const char* v = CSLFetchNameValue(options, "CODE"))
    if (!Number("CODE", v, 6, 32767, s.code)) return false;
  if (const char* v = CSLFetchNameValue(options, "LEVEL"))
    if (!Number("LEVEL", v, 1, 5, s.level)) return false;
  if (const char* v = CSLFetchNameValue(options, "CODE_FIELD")) s.code_field = v;
  if (const char* v = CSLFetchNameValue(options, "LEVEL_FIELD")) s.level_field = v;
  return true;
}

}  // namespace

WriteLayer::WriteLayer(WriteDataset& ds, const char* name, const OGRSpatialReference* srs,
                       OgrSettings settings)
    : ds_(ds), defn_(new OGRFeatureDefn(name)), settings_(std::move(settings)) {
  SetDescription(defn_->GetName());
  defn_->Reference();
  defn_->SetGeomType(wkbUnknown);
  if (srs) {
    // The caller keeps its own reference system. The definition takes a reference to the copy, so
    // ours is released straight after.
    OGRSpatialReference* copy = srs->Clone();
    defn_->GetGeomFieldDefn(0)->SetSpatialRef(copy);
    copy->Release();
  }
}

WriteLayer::~WriteLayer() {
  // LayerLines was made with a reference to this layer, so it goes first, while the definition is
  // still held.
  lines_.reset();
  defn_->Release();
}

int WriteLayer::TestCapability(const char* cap) {
  return EQUAL(cap, OLCSequentialWrite) || EQUAL(cap, OLCCreateField) ||
         EQUAL(cap, OLCCurveGeometries) || EQUAL(cap, OLCMeasuredGeometries);
}

OGRErr WriteLayer::CreateField(OGRFieldDefn* field, int /*approx*/) {
  // Every field is taken; only the code and level fields are read.
  if (lines_) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: fields must be created before the features",
             Shown(ds_.path_).c_str());
    return OGRERR_FAILURE;
  }
  defn_->AddFieldDefn(field);
  return OGRERR_NONE;
}

OGRErr WriteLayer::ICreateFeature(OGRFeature* f) {
  if (ds_.failed_) {
    CPLError(CE_Failure, CPLE_AppDefined, "%s: an earlier feature was refused; nothing is written",
             Shown(ds_.path_).c_str());
    return OGRERR_FAILURE;
  }
  // Counted per layer, so the third feature handed in without a number gets 3.
  ++written_;
  if (f->GetFID() == OGRNullFID) f->SetFID(written_);
  try {
    // Made only now, so that the fields added by CreateField are already in the definition.
    if (!lines_) lines_ = std::make_unique<LayerLines>(settings_, *this, ds_.sink_, ds_.counts_);
    lines_->Read(*f);
  } catch (const Failure& e) {
    // Set on the data set, not the layer, so that later features of other layers are refused too.
    // The exception is turned into an error code here and does not travel on into GDAL.
    ds_.failed_ = true;
    CPLError(CE_Failure, CPLE_AppDefined, "%s; nothing is written", e.message.c_str());
    return OGRERR_FAILURE;
  } catch (const std::bad_alloc&) {
    ds_.failed_ = true;
    CPLError(CE_Failure, CPLE_OutOfMemory, "%s: out of memory; nothing is written",
             Shown(ds_.path_).c_str());
    return OGRERR_FAILURE;
  }
  // Read can return normally although a flush inside Put failed, so the flag is checked once more.
  return ds_.failed_ ? OGRERR_FAILURE : OGRERR_NONE;
}

// The sink gets this object before buf_ and failed_ are constructed, so its constructor must not
// call Put.
WriteDataset::WriteDataset(std::string path, std::unique_ptr<Output> out, OgrSettings defaults,
                           LevelOptions levels)
    : path_(std::move(path)),
      out_(std::move(out)),
      defaults_(std::move(defaults)),
      sink_(levels, *this) {
  buf_.reserve(kBuffer);
  SetDescription(path_.c_str());
}

// Every option is checked before OpenOutput, so a wrong one is reported without the target being
// opened.
WriteDataset* WriteDataset::Create(const char* path, CSLConstList options) {
  OgrSettings defaults;
  defaults.name = path;
  if (!FeatureSettings(options, defaults)) return nullptr;
  LevelOptions levels;
  if (const char* v = CSLFetchNameValue(options, "LEVELS")) {
    if (!EQUAL(v, "AUTO")) {
      CPLError(CE_Failure, CPLE_IllegalArg, "TLG: LEVELS takes only AUTO, not \"%s\"",
               Shown(v).c_str());
      return nullptr;
    }
    levels.auto_levels = true;
  }
  if (const char* v = CSLFetchNameValue(options, "MAX_LEVEL"))
    if (!Number("MAX_LEVEL", v, 1, 5, levels.max_level)) return nullptr;
  std::unique_ptr<Output> out = OpenOutput(path);
  if (!out) return nullptr;
  return new WriteDataset(path, std::move(out), std::move(defaults), levels);
}

void WriteDataset::Put(const MapRecord& r) {
  unsigned char b[kMapRecordSize];
  EncodeMapRecord(r, b);
  buf_.insert(buf_.end(), b, b + kMapRecordSize);
  // Put returns nothing, so a failed write is passed on through failed_, which ICreateFeature
  // reads.
  if (buf_.size() >= kBuffer && !Flush()) failed_ = true;
}

// The buffer is emptied even when the write fails, and those bytes are lost; a caller must take
// false as the end of the file's making. An empty buffer counts as success.
bool WriteDataset::Flush() {
  const bool ok = buf_.empty() || out_->Write(buf_.data(), buf_.size());
  buf_.clear();
  return ok;
}

void WriteDataset::Finish() {
  // Finish drops out_ at its end, so a second call does nothing.
  if (!out_) return;
  if (!failed_) {
    sink_.End();
    const std::string shown = Shown(path_);
    // Three empty geometries give "3 empty geometries"; none gives an empty string, which leaves
    // the remark out of the messages below.
    const std::string skipped =
        counts_.empty ? std::to_string(counts_.empty) + " empty geometries" : "";
    if (sink_.lines() == 0) {
      CPLError(CE_Failure, CPLE_AppDefined, "%s: no lines to write%s; nothing written",
               shown.c_str(), skipped.empty() ? "" : (" (" + skipped + " skipped)").c_str());
    } else {
      if (!skipped.empty())
        CPLError(CE_Warning, CPLE_AppDefined, "%s: note: %s skipped", shown.c_str(),
                 skipped.c_str());
      if (Flush()) out_->Commit();
    }
  }
  // Dropping an output that was not committed leaves the target as it was.
  out_.reset();
}

WriteDataset::~WriteDataset() {
  // Must come before the members go: it still needs the sink, the buffer and the output, and the
  // sink's records arrive through Put.
  Finish();
  layers_.clear();
}

OGRLayer* WriteDataset::GetLayer(int i) {
  return i >= 0 && i < GetLayerCount() ? layers_[static_cast<size_t>(i)].get() : nullptr;
}

int WriteDataset::TestCapability(const char* cap) {
  return EQUAL(cap, ODsCCreateLayer) || EQUAL(cap, ODsCMeasuredGeometries) ||
         EQUAL(cap, ODsCCurveGeometries);
}

OGRLayer* WriteDataset::ICreateLayer(const char* name, OGRSpatialReference* srs,
                                     OGRwkbGeometryType /*type*/, char** options) {
  // Works on a copy, so a layer's options affect that layer alone. With CODE=1200 on the data set
  // and LEVEL=2 on the layer, the layer has code 1200 and level 2.
  OgrSettings settings = defaults_;
  if (!FeatureSettings(options, settings)) return nullptr;
  layers_.push_back(std::make_unique<WriteLayer>(*this, name, srs, std::move(settings)));
  // The vector holds pointers, so a layer handed out earlier stays where it is when more are
  // added.
  return layers_.back().get();
}

}  // namespace tlg
