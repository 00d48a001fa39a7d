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
  if (r.name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  int fd = ::open(r.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  r.buf = static_cast<unsigned char*>(std::malloc(MapReader::kBlock));
  if (r.buf == nullptr) {
    ::close(fd);
    errno = ENOMEM;
    return false;
  }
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
    if (!r.source->Seek(offset)) return false;
  } else if (r.fd < 0 || offset > static_cast<uint64_t>(INT64_MAX) ||
             ::lseek(r.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    if (r.fd < 0) errno = EBADF;
    else if (offset > static_cast<uint64_t>(INT64_MAX)) errno = EINVAL;
    return false;
  }
  r.have = r.pos = 0;
  r.eof = false;
  r.error = 0;
  return true;
}

void MapRefill(MapReader& r) {
  size_t tail = r.have - r.pos;
  if (tail > 0) std::memmove(r.buf, r.buf + r.pos, tail);
  r.have = tail;
  r.pos = 0;
  while (r.have < MapReader::kBlock) {
    if (r.wake_fd >= 0 && r.source == nullptr) {
      pollfd p[2] = {{r.fd, POLLIN, 0}, {r.wake_fd, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) {
        r.error = errno;
        r.eof = true;
        return;
      }
      if (p[1].revents != 0) {  // woken: the reading ends here
        r.eof = true;
        return;
      }
      if (p[0].revents == 0) continue;
    }
    const size_t room = MapReader::kBlock - r.have;
    const ssize_t n = r.source != nullptr ? r.source->Read(r.buf + r.have, room)
                                          : ::read(r.fd, r.buf + r.have, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      r.eof = true;
      return;
    }
    if (n == 0) {
      r.eof = true;
      return;
    }
    r.have += static_cast<size_t>(n);
    if (r.have >= kMapRecordSize) return;  // enough to go on with
  }
}

size_t MapNextRecords(MapReader& r, const unsigned char*& data, size_t max) {
  if (max == 0) return 0;
  if (r.have - r.pos < kMapRecordSize) {
    if ((r.fd < 0 && r.source == nullptr) || r.eof) return 0;
    MapRefill(r);
  }
  size_t n = (r.have - r.pos) / kMapRecordSize;
  if (n > max) n = max;
  data = r.buf + r.pos;
  r.pos += n * kMapRecordSize;
  return n;
}

bool MapIsSameFile(const MapReader& r, int fd) { return fileio::SameFile(r.fd, fd); }

void MapClose(MapReader& r) {
  if (r.fd >= 0) ::close(r.fd);
  r.fd = -1;
  r.source = nullptr;
  if (!r.in_memory) std::free(r.buf);
  r.in_memory = false;
  r.image = nullptr;
  r.buf = nullptr;
  r.have = r.pos = 0;
}

MapReader::~MapReader() { MapClose(*this); }
