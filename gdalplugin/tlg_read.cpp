/*
 * Turns a run of fixed-size records into OGR features, one per segment, either in file order or by
 * number through a sparse index. Both ways share one reader, so whatever moves it away clears
 * placed_, and the next sequential read seeks back to next_record_. A segment's end shows only
 * when the next header has been read, so that header is kept in ahead_ for the following call. An
 * error sets failed_, which stops reading until a new request clears it.
 */
#include "gdalplugin/tlg_read.h"

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/tlg_to_text.h"
#include "tools/tlgmake/write_ogr.h"

namespace tlg {

VsiSource::~VsiSource() {
  if (fp_) VSIFCloseL(fp_);
}

// Works like POSIX read: a count, 0 at the end of the file, or -1 with errno set. Bytes obtained
// before an error are still handed over as data.
long VsiSource::Read(void* buf, size_t n) {
  const size_t got = VSIFReadL(buf, 1, n, fp_);
  if (got > 0 || VSIFEofL(fp_)) return static_cast<long>(got);
  errno = EIO;
  return -1;
}

// Sets errno itself because SeekRecord puts strerror(errno) in its message.
bool VsiSource::Seek(uint64_t offset) {
  if (VSIFSeekL(fp_, offset, SEEK_SET) == 0) return true;
  errno = ESPIPE;
  return false;
}

Layer::Layer(const std::string& name, std::string shown, std::unique_ptr<MapSource> source,
             std::unique_ptr<MapReader> reader)
    : defn_(new OGRFeatureDefn(name.c_str())),
      srs_(new OGRSpatialReference()),
      shown_(std::move(shown)),
      source_(std::move(source)),
      reader_(std::move(reader)) {
  SetDescription(defn_->GetName());
  // A new definition starts with a count of zero, so the layer takes its own reference here and
  // the destructor releases it. The spatial reference starts at one and needs only the release.
  defn_->Reference();
  srs_->SetWellKnownGeogCS("WGS84");
  // Keeps x as longitude and y as latitude, the order in which ReadSegmentOrThrow fills the
  // points.
  srs_->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  // Lines and, for one-record segments, points: which of them a file holds
  // is known only once it has been read through.
  defn_->SetGeomType(OGR_GT_SetM(wkbUnknown));
  defn_->GetGeomFieldDefn(0)->SetSpatialRef(srs_);
  OGRFieldDefn code("code", OFTInteger);
  defn_->AddFieldDefn(&code);
}

Layer::~Layer() {
  defn_->Release();
  srs_->Release();
}

void Layer::Fail(const std::string& message) {
  failed_ = true;
  CPLError(CE_Failure, CPLE_AppDefined, "%s", message.c_str());
}

// Returns false both at the end of the file and after an error; callers tell them apart by
// failed_.
bool Layer::NextRecord(MapRecord& r) {
  // This record was checked when it was first read, so it goes out again without a second check.
  if (have_ahead_) {
    r = ahead_;
    have_ahead_ = false;
    ++at_;
    return true;
  }
  if (failed_) return false;
  if (!MapNext(*reader_, r)) {
    if (reader_->error != 0) Fail(shown_ + ": " + std::strerror(reader_->error));
    return false;
  }
  // Counted before the check, so that messages number records from 1.
  ++at_;
  if (!Plausible(r)) {
    Fail(shown_ + ": record " + std::to_string(at_) + ": " + RecordProblem(r) +
         "; not a map data file?");
    return false;
  }
  return true;
}

bool Layer::SeekRecord(uint64_t index) {
  // The record held back belongs to the old position; kept, it would come out first at the new
  // one.
  have_ahead_ = false;
  if (failed_) return false;
  if (!MapSeek(*reader_, index * kMapRecordSize)) {
    Fail(shown_ + ": cannot go back in the file (" + std::strerror(errno) + ")");
    return false;
  }
  at_ = index;
  return true;
}

OGRFeature* Layer::ReadSegment(GIntBig fid) {
  try {
    return ReadSegmentOrThrow(fid);
  } catch (const std::bad_alloc&) {
    Fail(shown_ + ": feature " + std::to_string(fid) + ": out of memory");
    return nullptr;
  }
}

// The first record is taken whether or not it is a header, which is how leading points become a
// feature with a null code. For records header, point, point, header, the loop stores three
// points, reads the fourth record, gives it back and leaves at_ at 3, the index of the next
// segment's start.
OGRFeature* Layer::ReadSegmentOrThrow(GIntBig fid) {
  MapRecord r;
  if (!NextRecord(r)) return nullptr;
  const MapRecord first = r;
  xy_.clear();
  m_.clear();
  for (;;) {
    // Records hold minutes and OGR wants degrees: a longitude of -750 becomes -12.5.
    xy_.push_back(OGRRawPoint{r.lon / 60.0, r.lat / 60.0});
    // In a header the code field is the segment's detail code, not a level, so its point gets 0.
    m_.push_back(IsSegmentHeader(r) ? 0 : r.code);
    if (!NextRecord(r)) {
      // After an error the part already read is dropped; at a plain end of file it is the last
      // segment.
      if (failed_) return nullptr;
      break;
    }
    if (IsSegmentHeader(r)) {
      ahead_ = r;
      have_ahead_ = true;
      --at_;
      break;
    }
  }
  auto* f = new OGRFeature(defn_);
  f->SetFID(fid);
  if (IsSegmentHeader(first)) f->SetField(0, first.code);
  else f->SetFieldNull(0);
  OGRGeometry* g;
  if (xy_.size() == 1) {
    auto* point = new OGRPoint(xy_[0].x, xy_[0].y);
    point->setM(m_[0]);
    g = point;
  } else {
    auto* line = new OGRLineString();
    line->setPointsM(static_cast<int>(xy_.size()), xy_.data(), m_.data());
    g = line;
  }
  g->assignSpatialReference(srs_);
  // The feature takes ownership of the geometry, so it is not freed here.
  f->SetGeometryDirectly(g);
  return f;
}

// Reads past one segment without making a feature of it.
bool Layer::SkipSegment() {
  // Leaves the reader just as ReadSegment does, with the next header in ahead_. Ending at the end
  // of the file counts as success.
  MapRecord r;
  if (!NextRecord(r)) return false;
  for (;;) {
    if (!NextRecord(r)) return !failed_;
    if (IsSegmentHeader(r)) {
      ahead_ = r;
      have_ahead_ = true;
      --at_;
      return true;
    }
  }
}

// Moves nothing yet; the seek waits for the next GetNextRawFeature.
void Layer::ResetReading() {
  next_fid_ = 1;
  next_record_ = 0;
  placed_ = false;
}

OGRFeature* Layer::GetNextRawFeature() {
  if (!placed_) {
    // An error seen by an earlier pass is found again if it is reached.
    failed_ = false;
    if (!SeekRecord(next_record_)) return nullptr;
    placed_ = true;
  }
  OGRFeature* f = ReadSegment(next_fid_);
  if (!f) return nullptr;
  ++next_fid_;
  // A header held in ahead_ is already taken off at_, so this is the first record of the next
  // feature.
  next_record_ = at_;
  return f;
}

bool Layer::BuildIndex() {
  try {
    return BuildIndexOrThrow();
  } catch (const std::bad_alloc&) {
    index_failed_ = true;
    Fail(shown_ + ": out of memory");
    return false;
  }
}

bool Layer::BuildIndexOrThrow() {
  if (indexed_) return true;
  // A failed pass is remembered, so later requests neither read the file again nor repeat its
  // error.
  if (index_failed_) return false;
  placed_ = false;
  failed_ = false;
  if (!SeekRecord(0)) {
    index_failed_ = true;
    return false;
  }
  starts_.clear();
  count_ = 0;
  extent_ = OGREnvelope();
  uint64_t number = 0;
  bool any = false;
  const unsigned char* data = nullptr;
  while (size_t n = MapNextRecords(*reader_, data)) {
    for (size_t i = 0; i < n; ++i, ++number) {
      const MapRecord r = DecodeMapRecord(data + i * kMapRecordSize);
      if (!Plausible(r)) {
        index_failed_ = true;
        Fail(shown_ + ": record " + std::to_string(number + 1) + ": " + RecordProblem(r) +
             "; not a map data file?");
        return false;
      }
      // The first record starts a feature even when it is no header, matching ReadSegmentOrThrow;
      // otherwise the numbers would differ between the two.
      if (number == 0 || IsSegmentHeader(r)) {
        // Tested before counting, so with a stride of 64 the entries are for features 1, 65, 129
        // and so on.
        if (count_ % kStride == 0) starts_.push_back(number);
        ++count_;
      }
      const double x = r.lon / 60.0, y = r.lat / 60.0;
      if (!any) {
        extent_.MinX = extent_.MaxX = x;
        extent_.MinY = extent_.MaxY = y;
        any = true;
      } else {
        extent_.Merge(x, y);
      }
    }
  }
  // The loop ends on an error as well as at the end of the file, so the two are told apart here.
  if (reader_->error != 0) {
    index_failed_ = true;
    Fail(shown_ + ": " + std::strerror(reader_->error));
    return false;
  }
  at_ = number;
  indexed_ = true;
  return true;
}

// Jumps to the nearest noted start and skips the rest, at most 63 segments. For feature 130, 129 /
// 64 gives block 2, which starts at feature 129, and 129 % 64 leaves one segment to skip.
bool Layer::Locate(GIntBig fid, uint64_t& record) {
  if (!BuildIndex() || fid < 1 || fid > count_) return false;
  const auto block = static_cast<size_t>((fid - 1) / kStride);
  if (!SeekRecord(starts_[block])) return false;
  for (GIntBig skip = (fid - 1) % kStride; skip > 0; --skip)
    if (!SkipSegment()) return false;
  record = at_;
  return true;
}

OGRFeature* Layer::GetFeature(GIntBig fid) {
  placed_ = false;
  failed_ = false;
  uint64_t record = 0;
  if (!Locate(fid, record)) return nullptr;
  return ReadSegment(fid);
}

OGRErr Layer::SetNextByIndex(GIntBig index) {
  if (index < 0) return OGRERR_FAILURE;
  // Under a filter the index counts matching features only, so the base class has to step through
  // them.
  if (m_poFilterGeom || m_poAttrQuery) return OGRLayer::SetNextByIndex(index);
  placed_ = false;
  failed_ = false;
  uint64_t record = 0;
  if (!BuildIndex()) return OGRERR_FAILURE;
  if (index >= count_) {
    // Past the end: reading goes on from there and finds nothing.
    next_fid_ = count_ + 1;
    next_record_ = at_;
    return OGRERR_NONE;
  }
  if (!Locate(index + 1, record)) return OGRERR_FAILURE;
  // The index counts from 0 but features from 1. Only the position is noted; placed_ is false, so
  // the next read seeks to it.
  next_fid_ = index + 1;
  next_record_ = record;
  return OGRERR_NONE;
}

// Without a filter the pass is made even when force is not set; -1 means that it failed.
GIntBig Layer::GetFeatureCount(int force) {
  if (m_poFilterGeom || m_poAttrQuery) return OGRLayer::GetFeatureCount(force);
  return BuildIndex() ? count_ : -1;
}

// Covers the whole file, whatever filters are set. An empty file has no extent, which is a failure
// without a message.
OGRErr Layer::GetExtent(OGREnvelope* extent, int /*force*/) {
  if (!BuildIndex() || count_ == 0) return OGRERR_FAILURE;
  *extent = extent_;
  return OGRERR_NONE;
}

int Layer::TestCapability(const char* cap) {
  const bool plain = !m_poFilterGeom && !m_poAttrQuery;
  if (EQUAL(cap, OLCRandomRead) || EQUAL(cap, OLCMeasuredGeometries)) return TRUE;
  // Claimed only once the index exists, since before that a count costs a pass over the file.
  if (EQUAL(cap, OLCFastFeatureCount)) return plain && indexed_;
  if (EQUAL(cap, OLCFastGetExtent)) return indexed_;
  if (EQUAL(cap, OLCFastSetNextByIndex)) return plain;
  return FALSE;
}

GDALDataset* OpenMap(const std::string& path) {
  auto reader = std::make_unique<MapReader>();
  std::unique_ptr<VsiSource> source;
  const std::string shown = Shown(path);
  vsi_l_offset size = 0;
  bool sized = false;
  if (path.rfind("/vsi", 0) == 0) {
    VSILFILE* fp = VSIFOpenL(path.c_str(), "rb");
    if (!fp) {
      CPLError(CE_Failure, CPLE_OpenFailed, "%s: cannot be opened", shown.c_str());
      return nullptr;
    }
    source = std::make_unique<VsiSource>(fp);
    VSIStatBufL st;
    // Standard input has no size to ask for, so the check for a partial last record is left out.
    if (path.rfind("/vsistdin/", 0) != 0 && VSIStatL(path.c_str(), &st) == 0) {
      size = static_cast<vsi_l_offset>(st.st_size);
      sized = true;
    }
    if (!MapOpenSource(*reader, *source, path)) {
      CPLError(CE_Failure, CPLE_OutOfMemory, "%s: %s", shown.c_str(), std::strerror(errno));
      return nullptr;
    }
  } else {
    if (!MapOpen(*reader, path)) {
      CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s", shown.c_str(), std::strerror(errno));
      return nullptr;
    }
    struct stat st {};
    if (fstat(reader->fd, &st) == 0 && S_ISREG(st.st_mode)) {
      size = static_cast<vsi_l_offset>(st.st_size);
      sized = true;
    }
  }
  if (sized && size % kMapRecordSize != 0)
    CPLError(CE_Warning, CPLE_AppDefined, "%s: last %d bytes are not a whole record; ignored",
             shown.c_str(), static_cast<int>(size % kMapRecordSize));
  // Moving these pointers leaves the objects where they are, so the reader goes on using the same
  // source.
  auto layer = std::make_unique<Layer>(LayerNameFor(path), shown, std::move(source),
                                       std::move(reader));
  auto* ds = new Dataset(std::move(layer));
  ds->SetDescription(path.c_str());
  return ds;
}

}  // namespace tlg
