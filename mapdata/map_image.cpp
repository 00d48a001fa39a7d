/*
 * Holds a whole map data file in memory, either mapped or collected in a growing buffer, and lends
 * those bytes to a reader. MapLoad first drops what the image held and fills it anew; MapOpenImage
 * then points a reader at the start, once for each pass wanted. The image keeps ownership
 * throughout, and MapUnload, which the destructor also runs, gives the memory back.
 */
#include "mapdata/map_image.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool MapLoad(MapImage& image, MapReader& r) {
  MapUnload(image);
  image.name = r.name;
  struct stat st {};
  if (r.in_memory) {
    errno = EINVAL;  // already an image
    return false;
  }
  if (r.source == nullptr && r.fd >= 0 && ::fstat(r.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > kMapImageMaxBytes) {
      errno = EFBIG;
      return false;
    }
    const size_t bytes = static_cast<size_t>(st.st_size);
    const size_t records = bytes / kMapRecordSize;
    // Less than one whole record loads as an empty image; mmap would refuse a length of zero.
    if (records == 0) return true;
    void* m = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, r.fd, 0);
    if (m == MAP_FAILED) return false;
    image.mapping = m;
    image.mapping_bytes = bytes;
    image.data = static_cast<const unsigned char*>(m);
    image.records = records;
    return true;
  }
  // A pipe or a device: read to the end into a buffer that grows.
  size_t size = 0, room = 0;
  unsigned char* held = nullptr;
  const unsigned char* data = nullptr;
  while (size_t n = MapNextRecords(r, data)) {
    const size_t bytes = n * kMapRecordSize;
    if (size + bytes > kMapImageMaxBytes) {
      std::free(held);
      errno = EFBIG;
      return false;
    }
    if (size + bytes > room) {
      // Room starts at 1 MiB and doubles: when 1 MiB is full, the next records make it 2 MiB, so
      // few copies are needed.
      size_t want = room < (1u << 20) ? (1u << 20) : room * 2;
      while (want < size + bytes) want *= 2;
      if (want > kMapImageMaxBytes) want = kMapImageMaxBytes;
      auto* grown = static_cast<unsigned char*>(std::realloc(held, want));
      if (grown == nullptr) {
        // A failed realloc leaves the old buffer allocated.
        std::free(held);
        errno = ENOMEM;
        return false;
      }
      held = grown;
      room = want;
    }
    std::memcpy(held + size, data, bytes);
    size += bytes;
  }
  // The loop also ends on a read error, so a partial buffer is discarded here.
  if (r.error != 0) {
    std::free(held);
    errno = r.error;
    return false;
  }
  image.held = held;
  image.data = held;
  image.records = size / kMapRecordSize;
  return true;
}

void MapUnload(MapImage& image) {
  image.index.reset();
  if (image.mapping != nullptr) ::munmap(image.mapping, image.mapping_bytes);
  std::free(image.held);
  image.mapping = nullptr;
  image.mapping_bytes = 0;
  image.held = nullptr;
  image.data = nullptr;
  image.records = 0;
}

MapImage::~MapImage() { MapUnload(*this); }

void MapOpenImage(MapReader& r, const MapImage& image) {
  MapClose(r);
  r.name = image.name;
  r.buf = const_cast<unsigned char*>(image.data);  // read only, never written
  r.in_memory = true;
  r.image = &image;
  r.have = image.records * kMapRecordSize;
  r.pos = 0;
  r.eof = true;
  r.error = 0;
}
