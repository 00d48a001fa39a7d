// MapReader against a plain decoding of the same bytes. The file arrives
// through a pipe in pieces of the fuzzer's choosing, so reads come back
// short at any offset; the records are taken by MapNext and MapNextRecords
// in a fuzzer-chosen mix. A header byte repeats the data so that files run
// past the reader's block size.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mapdata/map_reader.h"

namespace {

int16_t Word(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "map_reader_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in{data, size};
  const uint32_t repeat = 1 + in.Take(1) % 64;
  uint32_t seed = in.Take(4) | 1;
  const uint32_t mix = in.Take(1);
  std::vector<uint8_t> file;
  for (uint32_t i = 0; i < repeat; ++i) file.insert(file.end(), in.data, in.data + in.size);

  int fds[2];
  Check(::pipe(fds) == 0, "pipe");
  std::thread writer([&] {
    size_t at = 0;
    while (at < file.size()) {
      seed = seed * 1103515245u + 12345u;  // piece lengths from 1 to 8191
      size_t piece = 1 + (seed >> 16) % 8191;
      if (piece > file.size() - at) piece = file.size() - at;
      const ssize_t n = ::write(fds[1], file.data() + at, piece);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  });

  MapReader r;
  const std::string name = "/dev/fd/" + std::to_string(fds[0]);
  Check(MapOpen(r, name), "open");
  size_t at = 0;  // records taken so far, times 6
  int turn = 0;
  for (;;) {
    if ((mix >> (turn++ % 8)) & 1) {
      const unsigned char* p = nullptr;
      const size_t n = MapNextRecords(r, p);
      if (n == 0) break;
      for (size_t i = 0; i < n; ++i, at += kMapRecordSize) {
        Check(at + kMapRecordSize <= file.size(), "a record past the end");
        const MapRecord rec = DecodeMapRecord(p + i * kMapRecordSize);
        Check(rec.code == Word(&file[at]) && rec.lat == Word(&file[at + 2]) &&
                  rec.lon == Word(&file[at + 4]),
              "MapNextRecords gave another record");
      }
    } else {
      MapRecord rec{};
      if (!MapNext(r, rec)) break;
      Check(at + kMapRecordSize <= file.size(), "a record past the end");
      Check(rec.code == Word(&file[at]) && rec.lat == Word(&file[at + 2]) &&
                rec.lon == Word(&file[at + 4]),
            "MapNext gave another record");
      at += kMapRecordSize;
    }
  }
  Check(r.error == 0, "read error");
  Check(at == file.size() / kMapRecordSize * kMapRecordSize, "records lost");
  MapClose(r);
  writer.join();
  ::close(fds[0]);
  return 0;
}
