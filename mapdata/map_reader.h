#pragma once
// Sequential reader of a map data file: open by name, next record, close.
// Reads the file in large blocks; delivers whole records in file order and
// drops a trailing fragment of 1 to 5 bytes silently.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mapdata/map_record.h"

// Where a reader's bytes come from when it does not open the file itself
// (a library's own file access, such as GDAL's virtual files).
class MapSource {
 public:
  virtual ~MapSource() = default;
  // Reads up to `n` bytes into `buf`: the number read, 0 at the end, or -1
  // on an error with errno set.
  virtual long Read(void* buf, size_t n) = 0;
  // Goes to byte `offset` of the file; false (errno set) when it cannot.
  virtual bool Seek(uint64_t offset) = 0;
};

struct MapReader {
  int fd = -1;
  MapSource* source = nullptr;   // read instead of fd when set (not owned)
  unsigned char* buf = nullptr;  // kBlock bytes, owned while open
  size_t have = 0;               // bytes in buf
  size_t pos = 0;                // next unread byte in buf
  bool eof = false;
  int error = 0;                 // errno of a failed read, 0 if none
  // When set (>= 0), a descriptor that, once readable, ends the reading as
  // the end of the file does: a map pass wakes a reader blocked on a pipe
  // with it. Not owned.
  int wake_fd = -1;
  // Records in memory that the reader only points at (MapOpenImage): buf
  // is not owned and holds the whole file, which is `image`'s.
  bool in_memory = false;
  const struct MapImage* image = nullptr;
  std::string name;              // the name as opened (trailing blanks removed)

  static constexpr size_t kBlock = 1 << 17;  // a multiple of 6 is not needed

  MapReader() = default;
  MapReader(const MapReader&) = delete;
  MapReader& operator=(const MapReader&) = delete;
  ~MapReader();
};

// Opens the file named by `typed` (trailing blanks removed) for reading.
// Returns false and sets errno when it cannot be opened, is a directory
// (EISDIR) or the name holds a NUL character (EINVAL).
bool MapOpen(MapReader& r, std::string_view typed);

// Starts reading `source` from where it stands; `name` is kept for
// messages. The source must outlive the reading (until MapClose). Returns
// false and sets errno (ENOMEM) when the buffer cannot be had.
bool MapOpenSource(MapReader& r, MapSource& source, std::string_view name);

// Goes to record boundary `offset` (in bytes) and drops what is buffered;
// the next record read is the one there. False (errno set) when the file
// cannot seek.
bool MapSeek(MapReader& r, uint64_t offset);

// Refills the buffer, keeping the unread tail (less than one record);
// used by MapNext when the buffer runs out.
void MapRefill(MapReader& r);

// Next whole record into `out`; false at the end of the file or on a read
// error (then r.error holds the errno). Inline: it runs once per record.
inline bool MapNext(MapReader& r, MapRecord& out) {
  if (r.have - r.pos < kMapRecordSize) [[unlikely]] {
    if ((r.fd < 0 && r.source == nullptr) || r.eof) return false;
    MapRefill(r);
    if (r.have - r.pos < kMapRecordSize) return false;  // fragment dropped
  }
  out = DecodeMapRecord(r.buf + r.pos);
  r.pos += kMapRecordSize;
  return true;
}

// The block form of MapNext for programs that scan the whole file: takes
// the whole records now buffered, at most `max` of them (refilling the
// buffer when it holds none), points `data` at the first and returns how
// many there are, each kMapRecordSize bytes to decode with DecodeMapRecord.
// Returns 0 at the end of the file, on a read error (then r.error holds the
// errno) or when `max` is 0. Mixes freely with MapNext; records still come
// whole and in file order.
size_t MapNextRecords(MapReader& r, const unsigned char*& data, size_t max = SIZE_MAX);

// Copies up to `max` whole records into `out` (room for max *
// kMapRecordSize bytes), reading the file straight into it when nothing is
// buffered; returns how many, fewer only at the end of the file or on a
// read error (r.error set). Mixes freely with MapNext and MapNextRecords.
size_t MapReadRecords(MapReader& r, unsigned char* out, size_t max);
// True when the open descriptor `fd` refers to the map data file that `r`
// has open (same device and inode), e.g. an output redirected onto it.
bool MapIsSameFile(const MapReader& r, int fd);

// Closes the file; safe to call twice.
void MapClose(MapReader& r);

// The name with trailing blanks removed, as the reader opens it.
std::string MapTrimName(std::string_view typed);
