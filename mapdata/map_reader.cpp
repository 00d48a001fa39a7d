/*
 * Delivers 6-byte map records from a descriptor or a MapSource through one buffer, whose unread
 * bytes lie from `pos` up to `have`. Opening closes whatever the reader held before and resets its
 * state. The record functions then take from the buffer and call MapRefill when less than a record
 * is left, and ReadSome does the actual reading for both kinds of input. The end of the input and
 * a failed read both set `eof`, so a caller must look at `error` to tell them apart.
 */
#include "mapdata/map_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/input_files.h"
#include "fileio/safe_write.h"

std::string MapTrimName(std::string_view typed) {
  size_t n = typed.size();
  while (n > 0 && typed[n - 1] == ' ') --n;
  return std::string(typed.substr(0, n));
}

bool MapOpen(MapReader& r, std::string_view typed) {
  MapClose(r);
  r.name = MapTrimName(typed);
  r.have = r.pos = 0;
  r.eof = false;
  r.error = 0;
  // c_str() would end at an embedded NUL, so a different, shorter name would be opened.
  if (r.name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  int fd = ::open(r.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Opening a directory read-only succeeds, so it has to be refused here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    // Set after close(), which may change errno itself.
    errno = EISDIR;
    return false;
  }
  r.buf = static_cast<unsigned char*>(std::malloc(MapReader::kBlock));
  if (r.buf == nullptr) {
    ::close(fd);
    errno = ENOMEM;
    return false;
  }
  // Stored only once nothing more can fail, so a failed open leaves the reader closed.
  r.fd = fd;
  fileio::NoteInputFile(fd);  // never to be written over, by any name
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return true;
}

bool MapOpenSource(MapReader& r, MapSource& source, std::string_view name) {
  MapClose(r);
  r.name = std::string(name);
  r.have = r.pos = 0;
  r.eof = false;
  r.error = 0;
  r.buf = static_cast<unsigned char*>(std::malloc(MapReader::kBlock));
  if (r.buf == nullptr) {
    errno = ENOMEM;
    return false;
  }
  r.source = &source;
  return true;
}

bool MapSeek(MapReader& r, uint64_t offset) {
  if (r.source != nullptr) {
    // On failure the buffer and position stay as they were.
    if (!r.source->Seek(offset)) return false;
  } else if (r.fd < 0 || offset > static_cast<uint64_t>(INT64_MAX) ||
             ::lseek(r.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    if (r.fd < 0) errno = EBADF;
    else if (offset > static_cast<uint64_t>(INT64_MAX)) errno = EINVAL;
    return false;
  }
  // Clearing `eof` as well lets reading go on after the end was reached.
  r.have = r.pos = 0;
  r.eof = false;
  r.error = 0;
  return true;
}

namespace {

// Reads up to `room` bytes of the file into `to`: the count read (0 at the
// end, also when a map pass wakes the reader), or -1 with r.error set.
// EINTR is retried.
ssize_t ReadSome(MapReader& r, unsigned char* to, size_t room) {
  for (;;) {
    if (r.wake_fd >= 0 && r.source == nullptr) {
      pollfd p[2] = {{r.fd, POLLIN, 0}, {r.wake_fd, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) {
        r.error = errno;
        return -1;
      }
      // Tested before the file's own events, so a wake wins even when data is waiting.
      if (p[1].revents != 0) return 0;  // woken: the reading ends here
      // After an interrupted poll both revents are still 0, and the wait starts again.
      if (p[0].revents == 0) continue;
    }
    const ssize_t n = r.source != nullptr ? r.source->Read(to, room) : ::read(r.fd, to, room);
    if (n >= 0) return n;
    if (errno != EINTR) {
      r.error = errno;
      return -1;
    }
  }
}

}  // namespace

void MapRefill(MapReader& r) {
  // A full block of 131072 bytes holds 21845 records and 2 bytes over; those 2 move to the front
  // and the next read continues behind them.
  size_t tail = r.have - r.pos;
  if (tail > 0) std::memmove(r.buf, r.buf + r.pos, tail);
  r.have = tail;
  r.pos = 0;
  while (r.have < MapReader::kBlock) {
    const ssize_t n = ReadSome(r, r.buf + r.have, MapReader::kBlock - r.have);
    if (n <= 0) {
      r.eof = true;
      return;
    }
    r.have += static_cast<size_t>(n);
    // A pipe may give 4 bytes at a time, so reading goes on until one record is whole, but does
    // not wait for a full block.
    if (r.have >= kMapRecordSize) return;  // enough to go on with
  }
}

size_t MapReadRecords(MapReader& r, unsigned char* out, size_t max) {
  size_t got = 0;
  while (got < max) {
    if (r.in_memory || r.have - r.pos >= kMapRecordSize) {
      const unsigned char* data = nullptr;
      const size_t n = MapNextRecords(r, data, max - got);
      if (n == 0) break;
      std::memcpy(out + got * kMapRecordSize, data, n * kMapRecordSize);
      got += n;
      continue;
    }
    if ((r.fd < 0 && r.source == nullptr) || r.eof) break;
    if (r.have > r.pos) {
      // A record's first bytes are buffered: the buffer completes it.
      MapRefill(r);
      if (r.have - r.pos < kMapRecordSize) break;  // fragment dropped
      continue;
    }
    // Nothing buffered: straight into `out`, a fragment left in the buffer.
    unsigned char* to = out + got * kMapRecordSize;
    const ssize_t n = ReadSome(r, to, (max - got) * kMapRecordSize);
    if (n <= 0) {
      r.eof = true;
      break;
    }
    // A read of 20 bytes gives 3 whole records in `out` and 2 bytes for the buffer, which the next
    // turn completes through MapRefill. A read under 6 bytes adds no record but still loops.
    const size_t whole = static_cast<size_t>(n) / kMapRecordSize;
    const size_t rest = static_cast<size_t>(n) % kMapRecordSize;
    std::memcpy(r.buf, to + whole * kMapRecordSize, rest);
    r.have = rest;
    r.pos = 0;
    got += whole;
  }
  return got;
}

size_t MapNextRecords(MapReader& r, const unsigned char*& data, size_t max) {
  if (max == 0) return 0;
  if (r.have - r.pos < kMapRecordSize) {
    if ((r.fd < 0 && r.source == nullptr) || r.eof) return 0;
    MapRefill(r);
  }
  size_t n = (r.have - r.pos) / kMapRecordSize;
  if (n > max) n = max;
  // Points into the reader's own buffer, so the records must be used before the next refill, seek
  // or close.
  data = r.buf + r.pos;
  r.pos += n * kMapRecordSize;
  return n;
}

bool MapIsSameFile(const MapReader& r, int fd) { return fileio::SameFile(r.fd, fd); }

void MapClose(MapReader& r) {
  if (r.fd >= 0) ::close(r.fd);
  r.fd = -1;
  r.source = nullptr;
  // Records in memory belong to the image, so only a buffer allocated here is freed.
  if (!r.in_memory) std::free(r.buf);
  r.in_memory = false;
  r.image = nullptr;
  r.buf = nullptr;
  r.have = r.pos = 0;
}

MapReader::~MapReader() { MapClose(*this); }
